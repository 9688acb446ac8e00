// The book's hot paths on a full book of 100 records, and a whole scripted session of the
// program measured as a process beside the floor program that does the least a save can do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "fixtures.h"
#include "no_sync_file_system.h"
#include "operations/search.h"
#include "program.h"
#include "scripted_terminal.h"
#include "store/book_file.h"
#include "store/ordering.h"

namespace {

void WriteBook() {
  static const std::string book = LibroOrdinato(kMaxUtenti);
  Scrivi(kFileRubrica, book);
}

// Makes a private working directory the current one for the whole benchmark run.
void EnterWorkDir() {
  static TempDir work;
}

struct Table {
  utente rubrica[kMaxUtenti];
  int numrec = 0;
  std::string coda;
};

void LoadFullBook(Table* t) {
  EnterWorkDir();
  WriteBook();
  PosixFileSystem fs;
  CaricaRubrica(fs, t->rubrica, &t->numrec, &t->coda);
}

void BM_Load(benchmark::State& state) {
  Table t;
  LoadFullBook(&t);
  PosixFileSystem fs;
  for (auto _ : state) {
    CaricaRubrica(fs, t.rubrica, &t.numrec, &t.coda);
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
    if (!SalvaRubrica(fs, t.rubrica, t.numrec, t.coda, RenameMode::kReplace).ok()) {
      state.SkipWithError("save failed");
    }
  }
}
BENCHMARK_TEMPLATE(BM_Save, PosixFileSystem)->Name("BM_Save/fsync");
BENCHMARK_TEMPLATE(BM_Save, NoSyncFileSystem)->Name("BM_Save/no_fsync");

// Runs program in the working directory with replies on its standard input; sets the
// iteration's time and returns the process's peak resident memory in KiB.
long RunProcess(benchmark::State& state, const char* program, const std::string& replies) {
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult run = RunCommand(replies, {program});
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetIterationTime(elapsed.count());
  if (run.status != 0) {
    state.SkipWithError("the process failed");
  }
  return run.peak_rss_kib;
}

void BM_Process(benchmark::State& state, const char* program) {
  EnterWorkDir();
  const std::string replies = "6\n4\ncognome1050\n\n7\n";  // list all, search, save
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteBook();
    state.ResumeTiming();
    peak = std::max(peak, RunProcess(state, program, replies));
  }
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}
BENCHMARK_CAPTURE(BM_Process, session, RUBRICA_BINARY)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Process, floor, RUBRICA_FLOOR)->UseManualTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
