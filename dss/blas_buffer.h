// The BLAS library takes a large work buffer on a thread's first call and,
// when the address space cannot give it, retries for ever. Taking that buffer
// before a factorisation, after checking that the space is there, turns the
// hang into an out-of-memory status.
#pragma once

// True when the calling thread's BLAS work buffer is in place.
bool ensure_blas_buffer();

// Makes ready for up to `wanted` further BLAS threads and returns how many of
// them the address space has room for. Each thread takes a stack and a work
// buffer from the library's shared pool as it starts, and any thread that
// finds the pool short maps another buffer, retrying for ever when the space
// is gone. So the buffers of the threads to come, and one for the calling
// thread, are mapped here, before the work that asked for the threads takes
// its own memory; at most a quarter of the free space goes to them.
int make_room_for_blas_threads(int wanted);
