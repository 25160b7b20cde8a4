// Engine experiments on one system in the five-file format, outside the
// program: which engine settings make a solve fast, and what the I/O floor is.
//
//   engine_lab DIR [options]
//     --engine mumps|umfpack   sparse LU engine (default mumps)
//     --ordering NAME          mumps: amd amf scotch pord qamd auto (default amf)
//                              umfpack: default amd metis best cholmod none
//     --matching N             mumps column matching ICNTL(6) (default 1)
//     --scaling N              mumps scaling ICNTL(8) (default 0)
//     --static-pivot X         mumps CNTL(4) (default -1: off)
//     --refine N               mumps ICNTL(10): N > 0 at most N steps, N < 0
//                              exactly -N steps; umfpack |N| steps (default 0)
//     --blr TOL                mumps block low-rank factors, ICNTL(35)=2, CNTL(7)=TOL
//     --threads N              BLAS threads; 0 (default): one thread below
//                              2e10 factorisation flops, else every processor
//     --repeat K               solve K times, print each and the best (default 1)
//     --io OUT                 also time a plain read of the five files and a
//                              one-write-per-line output of the solution to OUT
//
// Prints one line per repeat: phase times in seconds, factor entries, peak
// memory, backward error. The defaults are the program's own engine settings
// (dss/mumps_engine.cpp), so the mumps figures with them are the raw engine
// time of the program, without the work it does above the engine (the
// equilibration, the condition estimate's solve with the transpose and two
// extra columns, the refinement steps). The reader here is deliberately plain (whole-file read(),
// strtol/strtod on the fixed columns) to serve as the floor.
#include <dmumps_c.h>
#include <umfpack.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" void openblas_set_num_threads(int);

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string slurp(const std::string& path) {
  std::string data;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  char block[1 << 16];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0) {
      std::perror(path.c_str());
      std::exit(2);
    }
    if (got == 0) break;
    data.append(block, static_cast<size_t>(got));
  }
  close(fd);
  return data;
}

// Calls take(field_begin, field_length) for the first `count` lines, field
// at columns [skip+1, skip+width]; short lines give a shorter field.
template <class Take>
void for_each_field(const std::string& data, long count, int skip, int width, Take take) {
  size_t pos = 0;
  for (long i = 0; i < count; ++i) {
    if (pos >= data.size()) {
      std::fprintf(stderr, "too few lines\n");
      std::exit(2);
    }
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    size_t line_end = end;
    if (line_end > pos && data[line_end - 1] == '\r') --line_end;
    size_t b = std::min(pos + skip, line_end);
    size_t e = std::min(b + width, line_end);
    take(data.data() + b, e - b);
    pos = end + 1;
  }
}

struct System {
  int n = 0;
  long nnz = 0;
  std::vector<int> row_starts, columns;  // one-based CSR
  std::vector<double> values, rhs;
};

long to_long(const char* p, size_t len) {
  char buf[32];
  len = std::min(len, sizeof buf - 1);
  std::memcpy(buf, p, len);
  buf[len] = 0;
  return std::strtol(buf, nullptr, 10);
}

double to_double(const char* p, size_t len) {
  char buf[32];
  len = std::min(len, sizeof buf - 1);
  for (size_t i = 0; i < len; ++i) buf[i] = (p[i] == 'D' || p[i] == 'd') ? 'E' : p[i];
  buf[len] = 0;
  return std::strtod(buf, nullptr);
}

System read_system(const std::string& dir) {
  System s;
  std::string info = slurp(dir + "/testInfo.dat");
  for_each_field(info, 1, 1, 12, [&](const char* p, size_t l) { s.nnz = to_long(p, l); });
  for_each_field(info, 1, 14, 12, [&](const char* p, size_t l) { s.n = static_cast<int>(to_long(p, l)); });
  s.columns.reserve(s.nnz);
  s.row_starts.reserve(s.n + 1);
  s.values.reserve(s.nnz);
  s.rhs.reserve(s.n);
  for_each_field(slurp(dir + "/columns.dat"), s.nnz, 1, 5,
                 [&](const char* p, size_t l) { s.columns.push_back(static_cast<int>(to_long(p, l))); });
  for_each_field(slurp(dir + "/rowIndex.dat"), s.n + 1, 1, 5,
                 [&](const char* p, size_t l) { s.row_starts.push_back(static_cast<int>(to_long(p, l))); });
  for_each_field(slurp(dir + "/values.dat"), s.nnz, 1, 25,
                 [&](const char* p, size_t l) { s.values.push_back(to_double(p, l)); });
  for_each_field(slurp(dir + "/loadVector.dat"), s.n, 1, 25,
                 [&](const char* p, size_t l) { s.rhs.push_back(to_double(p, l)); });
  return s;
}

// " " + 25 columns "0.dddddddddddddddd" + "D+XX" + CR LF, one write() per line.
void write_solution(const std::string& path, const std::vector<double>& x) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  for (double v : x) {
    char line[64];
    char field[40];
    if (std::isnan(v)) {
      std::snprintf(field, sizeof field, "NaN");
    } else if (std::isinf(v)) {
      std::snprintf(field, sizeof field, v > 0 ? "Infinity" : "-Infinity");
    } else if (v == 0) {
      std::snprintf(field, sizeof field, "0.0000000000000000D+00");
    } else {
      char e[40];
      std::snprintf(e, sizeof e, "%.15e", std::fabs(v));  // d.ddddddddddddddde+XX
      int exp10 = std::atoi(e + 18) + 1;
      std::snprintf(field, sizeof field, "%s0.%c%.15sD%c%02d", v < 0 ? "-" : "", e[0], e + 2,
                    exp10 < 0 ? '-' : '+', std::abs(exp10));
    }
    int len = std::snprintf(line, sizeof line, " %25s\r\n", field);
    if (write(fd, line, static_cast<size_t>(len)) != len) {
      std::perror("write");
      std::exit(2);
    }
  }
  close(fd);
}

double backward_error(const System& s, const std::vector<double>& x) {
  double res = 0, norm_a = 0, norm_x = 0, norm_b = 0;
  for (int i = 0; i < s.n; ++i) {
    long double r = -s.rhs[i], a = 0;
    for (int k = s.row_starts[i] - 1; k < s.row_starts[i + 1] - 1; ++k) {
      r += static_cast<long double>(s.values[k]) * x[s.columns[k] - 1];
      a += std::fabs(s.values[k]);
    }
    res = std::max(res, static_cast<double>(std::fabs(r)));
    norm_a = std::max(norm_a, static_cast<double>(a));
    norm_x = std::max(norm_x, std::fabs(x[i]));
    norm_b = std::max(norm_b, std::fabs(s.rhs[i]));
  }
  return res / (norm_a * norm_x + norm_b);
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

struct Options {
  std::string engine = "mumps", ordering, io_out;
  int matching = 1, scaling = 0, refine = 0, threads = 0, repeat = 1;
  double static_pivot = -1;
  double blr = -1;
};

struct Result {
  double analyse = 0, factor = 0, solve = 0;
  double factor_entries = 0;  // entries of L and U
  double flops = 0;           // elimination flops (engine's count)
  int status = 0;
  std::vector<double> x;
};

double entries_from_infog(int v) { return v >= 0 ? v : -1e6 * v; }

Result run_mumps(const System& s, const Options& o) {
  Result r;
  DMUMPS_STRUC_C id{};
  id.par = 1;
  id.sym = 0;
  id.comm_fortran = -987654;  // USE_COMM_WORLD
  id.job = -1;
  dmumps_c(&id);
  auto icntl = [&](int k) -> int& { return id.icntl[k - 1]; };
  icntl(1) = -1;
  icntl(2) = -1;
  icntl(3) = -1;
  icntl(4) = 0;
  icntl(6) = o.matching;
  icntl(8) = o.scaling;
  icntl(10) = o.refine;
  icntl(11) = 0;
  icntl(14) = 20;
  icntl(24) = 0;
  icntl(28) = 1;
  id.cntl[0] = 0.1;
  id.cntl[1] = DBL_EPSILON;  // refinement stops only at full accuracy
  id.cntl[2] = 1e-13;
  id.cntl[4] = 0.0;
  const char* ord = o.ordering.empty() ? "amf" : o.ordering.c_str();
  static const struct { const char* name; int code; } orderings[] = {
      {"amd", 0}, {"amf", 2}, {"scotch", 3}, {"pord", 4}, {"metis", 5}, {"qamd", 6}, {"auto", 7}};
  icntl(7) = -1;
  for (auto& e : orderings)
    if (std::strcmp(e.name, ord) == 0) icntl(7) = e.code;
  if (icntl(7) < 0) {
    std::fprintf(stderr, "unknown ordering %s\n", ord);
    std::exit(2);
  }
  id.cntl[3] = o.static_pivot;
  if (o.blr >= 0) {
    icntl(35) = 2;
    id.cntl[6] = o.blr;
  }
  std::vector<int> irn(s.nnz);
  for (int i = 0; i < s.n; ++i)
    for (int k = s.row_starts[i] - 1; k < s.row_starts[i + 1] - 1; ++k) irn[k] = i + 1;
  id.n = s.n;
  id.nnz = s.nnz;
  id.irn = irn.data();
  id.jcn = const_cast<int*>(s.columns.data());
  id.a = const_cast<double*>(s.values.data());
  r.x = s.rhs;
  id.rhs = r.x.data();
  id.nrhs = 1;
  id.lrhs = s.n;

  // One phase of the engine, timed; false (and the status kept) when it failed.
  const auto phase = [&](int job, double& seconds) {
    const double start = now();
    id.job = job;
    dmumps_c(&id);
    seconds = now() - start;
    if (id.infog[0] < 0) r.status = id.infog[0];
    return id.infog[0] >= 0;
  };
  if (phase(1, r.analyse)) {
    if (o.threads == 0) {
      long cpus = sysconf(_SC_NPROCESSORS_ONLN);
      openblas_set_num_threads(id.rinfog[0] < 2e10 ? 1 : static_cast<int>(cpus));
    }
    if (phase(2, r.factor)) {
      if (o.threads == 0) openblas_set_num_threads(1);
      phase(3, r.solve);
    }
  }
  r.factor_entries = entries_from_infog(id.infog[8]);
  r.flops = id.rinfog[2];
  if (id.infog[24] > 0) std::fprintf(stderr, "mumps: %d perturbed pivots\n", id.infog[24]);
  id.job = -2;
  dmumps_c(&id);
  return r;
}

Result run_umfpack(const System& s, const Options& o) {
  Result r;
  // CSC of A (the CSR of A is the CSC of its transpose): transpose once.
  const int n = s.n;
  std::vector<int> ap(n + 1, 0), ai(s.nnz);
  std::vector<double> ax(s.nnz);
  for (long k = 0; k < s.nnz; ++k) ++ap[s.columns[k]];
  for (int j = 0; j < n; ++j) ap[j + 1] += ap[j];
  std::vector<int> next(ap.begin(), ap.end() - 1);
  for (int i = 0; i < n; ++i)
    for (int k = s.row_starts[i] - 1; k < s.row_starts[i + 1] - 1; ++k) {
      int p = next[s.columns[k] - 1]++;
      ai[p] = i;
      ax[p] = s.values[k];
    }
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  umfpack_di_defaults(control);
  control[UMFPACK_IRSTEP] = std::abs(o.refine);
  const std::string& ord = o.ordering;
  if (ord == "amd" || ord == "default" || ord.empty()) control[UMFPACK_ORDERING] = UMFPACK_ORDERING_AMD;
  else if (ord == "metis") control[UMFPACK_ORDERING] = UMFPACK_ORDERING_METIS;
  else if (ord == "best") control[UMFPACK_ORDERING] = UMFPACK_ORDERING_BEST;
  else if (ord == "cholmod") control[UMFPACK_ORDERING] = UMFPACK_ORDERING_CHOLMOD;
  else if (ord == "none") control[UMFPACK_ORDERING] = UMFPACK_ORDERING_NONE;
  else {
    std::fprintf(stderr, "unknown ordering %s\n", ord.c_str());
    std::exit(2);
  }
  void *symbolic = nullptr, *numeric = nullptr;
  double t0 = now();
  r.status = umfpack_di_symbolic(n, n, ap.data(), ai.data(), ax.data(), &symbolic, control, info);
  double t1 = now();
  r.analyse = t1 - t0;
  if (r.status == UMFPACK_OK) {
    if (o.threads == 0) {
      long cpus = sysconf(_SC_NPROCESSORS_ONLN);
      openblas_set_num_threads(info[UMFPACK_FLOPS_ESTIMATE] < 2e10 ? 1 : static_cast<int>(cpus));
    }
    r.status = umfpack_di_numeric(ap.data(), ai.data(), ax.data(), symbolic, &numeric, control, info);
    double t2 = now();
    r.factor = t2 - t1;
    r.factor_entries = info[UMFPACK_LNZ] + info[UMFPACK_UNZ];
    r.flops = info[UMFPACK_FLOPS];
    if (r.status == UMFPACK_OK) {
      r.x.assign(n, 0.0);
      r.status = umfpack_di_solve(UMFPACK_A, ap.data(), ai.data(), ax.data(), r.x.data(), s.rhs.data(),
                                  numeric, control, info);
      r.solve = now() - t2;
    }
  }
  umfpack_di_free_symbolic(&symbolic);
  umfpack_di_free_numeric(&numeric);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_lab DIR [--engine mumps|umfpack] [--ordering NAME] ...\n");
    return 2;
  }
  std::string dir = argv[1];
  Options o;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--engine") o.engine = value();
    else if (a == "--ordering") o.ordering = value();
    else if (a == "--matching") o.matching = std::stoi(value());
    else if (a == "--scaling") o.scaling = std::stoi(value());
    else if (a == "--static-pivot") o.static_pivot = std::stod(value());
    else if (a == "--refine") o.refine = std::stoi(value());
    else if (a == "--blr") o.blr = std::stod(value());
    else if (a == "--threads") o.threads = std::stoi(value());
    else if (a == "--repeat") o.repeat = std::stoi(value());
    else if (a == "--io") o.io_out = value();
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.threads > 0) openblas_set_num_threads(o.threads);
  // The SCOTCH ordering (--ordering scotch) on one thread, like every other
  // ordering here, unless the environment says otherwise.
  setenv("SCOTCH_PTHREAD_NUMBER", "1", 0);

  double t0 = now();
  System s = read_system(dir);
  double t_read = now() - t0;
  std::printf("system %s n %d nnz %ld read %.4f\n", dir.c_str(), s.n, s.nnz, t_read);

  double best = 1e300;
  std::vector<double> x;
  for (int k = 0; k < o.repeat; ++k) {
    Result r = o.engine == "umfpack" ? run_umfpack(s, o) : run_mumps(s, o);
    double total = r.analyse + r.factor + r.solve;
    double be = r.status == 0 ? backward_error(s, r.x) : NAN;
    std::printf("engine %s ordering %s threads %d analyse %.4f factor %.4f solve %.4f total %.4f "
                "factor_entries %.0f flops %.3e peak_mb %.0f backward %.2e status %d\n",
                o.engine.c_str(), o.ordering.empty() ? "-" : o.ordering.c_str(), o.threads, r.analyse,
                r.factor, r.solve, total, r.factor_entries, r.flops, peak_rss_mb(), be, r.status);
    std::fflush(stdout);
    if (r.status != 0) return 1;
    best = std::min(best, total);
    x = std::move(r.x);
  }
  std::printf("best_total %.4f\n", best);
  if (!o.io_out.empty()) {
    double t1 = now();
    write_solution(o.io_out, x);
    double t_write = now() - t1;
    std::printf("io read %.4f write %.4f floor %.4f\n", t_read, t_write, t_read + t_write + best);
  }
  return 0;
}
