// The BLAS library takes a large work buffer on a thread's first call and,
// when the address space cannot give it, retries for ever. Taking that buffer
// before a factorisation, after checking that the space is there, turns the
// hang into an out-of-memory status.
#pragma once

// True when the calling thread's BLAS work buffer is in place.
bool ensure_blas_buffer();
