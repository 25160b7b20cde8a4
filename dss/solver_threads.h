// Thread count of the solver's parallel work. The sequential engine has no
// threads of its own: its dense kernels run in the BLAS, so the count goes
// there.
#pragma once

struct ThreadSettings {
  int max_threads = 1;  // upper bound from the environment or the processor count
  bool dynamic = true;  // may use fewer threads where more would only slow it down
};

// From the environment, first match wins for the count:
//   SPM_DOMAIN_NUM_THREADS  "SPM_DOMAIN_BLAS=n" or "SPM_DOMAIN_ALL=n" items
//                           (BLAS wins over ALL), or a bare number
//   SPM_NUM_THREADS, OMP_NUM_THREADS (its first list item)
//   the processors this process may run on
// SPM_DYNAMIC = false/no/0 turns the dynamic choice off. Values that do not
// parse as a positive count are ignored.
ThreadSettings read_thread_settings();

// Threads for a factorisation of about `flops` floating-point operations.
int threads_for_factorisation(const ThreadSettings& settings, double flops);

// Threads for the triangular solves: they are bound by memory traffic, which
// more threads do not widen.
int threads_for_solve(const ThreadSettings& settings);

// Sets the BLAS thread count (process-wide). The BLAS library starts with one
// thread (see solver_threads.cpp); a higher count starts the threads it
// lacks, as many as the address space has room for
// (make_room_for_blas_threads), and they stay for later calls.
void use_blas_threads(int count);
