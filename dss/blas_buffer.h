// The BLAS library's work buffers (128 MiB each) come from one pool shared by
// all its threads: a call takes the first free buffer, mapping it when it is
// not mapped yet, and when the address space cannot give one it retries for
// ever. Mapping the buffers before a factorisation, after checking that the
// space is there, turns that hang into an out-of-memory status.
#pragma once

// True when a mapped buffer waits in the pool for the calling thread's calls.
bool ensure_blas_buffer();

// Makes ready for up to `wanted` further BLAS threads and returns how many of
// them fit. Each takes a stack and, as it starts, a buffer of its own for
// good; their buffers and one for the calling thread are mapped here, before
// the work that asked for the threads takes its own memory. At most a quarter
// of the free address space goes to them: the rest is for that work.
int make_room_for_blas_threads(int wanted);
