// The book's hot paths on a full book of 100 records, and a whole scripted session of the
// program measured as a process beside the floor program that does the least a save can do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "no_sync_file_system.h"
#include "operations/search.h"
#include "scripted_terminal.h"
#include "store/book_file.h"
#include "store/ordering.h"

namespace {

// The text of a full book: 100 records in ascending key order.
std::string FullBook() {
  std::string text;
  for (int i = 0; i < kMaxUtenti; ++i) {
    std::string line = "COGNOME" + std::to_string(1000 + i);
    line.resize(30, ' ');
    line += "NOME";
    line.resize(60, ' ');
    line += "VIA ROMA " + std::to_string(i);
    line.resize(110, ' ');
    line += "06 " + std::to_string(5550000 + i);
    line.resize(180, ' ');
    text += line + "\n";
  }
  return text;
}

void WriteBook() {
  static const std::string book = FullBook();
  std::ofstream(kFileRubrica, std::ios::binary | std::ios::trunc) << book;
}

// Makes a private working directory the current one for the whole benchmark run.
void EnterWorkDir() {
  static const bool entered = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "rubrica-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
      std::abort();
    }
    std::filesystem::current_path(templ);
    return true;
  }();
  (void)entered;
}

struct Table {
  utente rubrica[kMaxUtenti];
  int numrec = 0;
  std::string coda;
};

void LoadFullBook(Table* t) {
  EnterWorkDir();
  WriteBook();
  ScriptedConsole s("");
  PosixFileSystem fs;
  CaricaRubrica(s.console, fs, t->rubrica, &t->numrec, &t->coda);
}

void BM_Load(benchmark::State& state) {
  Table t;
  LoadFullBook(&t);
  PosixFileSystem fs;
  for (auto _ : state) {
    ScriptedConsole s("");
    CaricaRubrica(s.console, fs, t.rubrica, &t.numrec, &t.coda);
    benchmark::DoNotOptimize(t.numrec);
  }
}
BENCHMARK(BM_Load);

void BM_OrdIngenuoReversed(benchmark::State& state) {
  Table sorted;
  LoadFullBook(&sorted);
  Table reversed = sorted;
  std::reverse(reversed.rubrica, reversed.rubrica + reversed.numrec);
  Table t;
  for (auto _ : state) {
    std::copy(reversed.rubrica, reversed.rubrica + reversed.numrec, t.rubrica);
    OrdIngenuo(t.rubrica, reversed.numrec, '>');
    benchmark::DoNotOptimize(t.rubrica[0]);
  }
}
BENCHMARK(BM_OrdIngenuoReversed);

void BM_SearchScan(benchmark::State& state) {
  Table t;
  LoadFullBook(&t);
  utente trovati[kMaxUtenti];
  for (auto _ : state) {
    ScriptedConsole s("cognome1099\n\n");  // the last record: the scan goes through them all
    int found = 0;
    RicercaUtRubrica(s.console, t.rubrica, t.numrec, &found, trovati);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchScan);

template <typename FS>
void BM_Save(benchmark::State& state) {
  Table t;
  LoadFullBook(&t);
  FS fs;
  for (auto _ : state) {
    ScriptedConsole s("");
    int esito = 1;
    SalvaRubrica(s.console, fs, t.rubrica, t.numrec, t.coda, &esito);
    if (esito != 0) {
      state.SkipWithError("save failed");
    }
  }
}
BENCHMARK_TEMPLATE(BM_Save, PosixFileSystem)->Name("BM_Save/fsync");
BENCHMARK_TEMPLATE(BM_Save, NoSyncFileSystem)->Name("BM_Save/no_fsync");

// Runs program in the working directory with replies on its standard input and output thrown
// away; sets the iteration's time and returns the process's peak resident memory in KiB.
long RunProcess(benchmark::State& state, const char* program, const char* replies) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(replies, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
      _exit(126);
    }
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetIterationTime(elapsed.count());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    state.SkipWithError("the process failed");
  }
  return usage.ru_maxrss;
}

void BM_Process(benchmark::State& state, const char* program) {
  EnterWorkDir();
  std::ofstream("session.in") << "6\n4\ncognome1050\n\n7\n";  // list all, search, save
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteBook();
    state.ResumeTiming();
    peak = std::max(peak, RunProcess(state, program, "session.in"));
  }
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}
BENCHMARK_CAPTURE(BM_Process, session, RUBRICA_BINARY)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Process, floor, RUBRICA_FLOOR)->UseManualTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
