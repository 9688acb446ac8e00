// The book's hot paths on a full book of 100 records; a whole scripted session of the program
// measured as a process, paired with the floor program that does the least a save can do; the
// export, the query and the import paired with abook doing the same job; and the sync of 100
// paired contacts with a folder of cards paired with vdirsyncer's sync of the same cards.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "no_sync_file_system.h"
#include "operations/search.h"
#include "program.h"
#include "scripted_terminal.h"
#include "store/book_file.h"
#include "store/ordering.h"

namespace {

constexpr char kAbook[] = "/usr/bin/abook";
constexpr char kVdirsyncer[] = "/usr/bin/vdirsyncer";

void WriteBook() {
  static const std::string book = LibroOrdinato(kMaxUtenti);
  Scrivi(kFileRubrica, book);
}

// Makes a private working directory the current one for the whole benchmark run.
void EnterWorkDir() {
  static TempDir work;
}

struct Table {
  std::vector<utente> rubrica;
  int numrec = 0;
  std::string coda;
};

void LoadFullBook(Table* t) {
  EnterWorkDir();
  WriteBook();
  PosixFileSystem fs;
  CaricaRubrica(fs, kFileRubrica, &t->rubrica, kMaxUtenti, &t->numrec, &t->coda);
}

void BM_Load(benchmark::State& state) {
  Table t;
  LoadFullBook(&t);
  PosixFileSystem fs;
  for (auto _ : state) {
    CaricaRubrica(fs, kFileRubrica, &t.rubrica, kMaxUtenti, &t.numrec, &t.coda);
    benchmark::DoNotOptimize(t.numrec);
  }
}
BENCHMARK(BM_Load);

void BM_OrdIngenuoReversed(benchmark::State& state) {
  Table sorted;
  LoadFullBook(&sorted);
  Table reversed = sorted;
  std::reverse(reversed.rubrica.begin(), reversed.rubrica.end());
  Table t;
  for (auto _ : state) {
    t.rubrica = reversed.rubrica;
    OrdIngenuo(t.rubrica.data(), reversed.numrec, '>');
    benchmark::DoNotOptimize(t.rubrica[0]);
  }
}
BENCHMARK(BM_OrdIngenuoReversed);

void BM_SearchScan(benchmark::State& state) {
  Table t;
  LoadFullBook(&t);
  std::vector<utente> trovati;
  for (auto _ : state) {
    ScriptedConsole s("cognome1099\n\n");  // the last record: the scan goes through them all
    int found = 0;
    RicercaUtRubrica(s.console, t.rubrica.data(), t.numrec, &found, &trovati);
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
    if (!SalvaRubrica(fs, kFileRubrica, t.rubrica.data(), t.numrec, t.coda, RenameMode::kReplace)
             .ok()) {
      state.SkipWithError("save failed");
    }
  }
}
BENCHMARK_TEMPLATE(BM_Save, PosixFileSystem)->Name("BM_Save/fsync");
BENCHMARK_TEMPLATE(BM_Save, NoSyncFileSystem)->Name("BM_Save/no_fsync");

// Runs argv in the working directory with input on its standard input, no shell between; adds
// its wall time in seconds to *seconds and returns its peak resident memory in KiB.
long Timed(benchmark::State& state, const std::vector<std::string>& argv, const std::string& input,
           double* seconds, int expected = 0) {
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult run = RunCommand(input, argv);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  *seconds += elapsed.count();
  if (run.status != expected) {
    state.SkipWithError(("failed: " + argv[0] + " " + run.err).c_str());
  }
  return run.peak_rss_kib;
}

// Runs a and b in turn, each iteration one of each, so that both meet the same machine; the
// iteration's time is a's, and the counters give both and their ratio. a must end with status
// a_status, b with 0.
void Paired(benchmark::State& state, const std::function<void()>& prepare,
            const std::vector<std::string>& a, const std::vector<std::string>& b,
            const std::string& input, int a_status = 0) {
  double a_seconds = 0;
  double b_seconds = 0;
  long a_peak = 0;
  long b_peak = 0;
  for (auto _ : state) {
    prepare();
    double once = 0;
    a_peak = std::max(a_peak, Timed(state, a, input, &once, a_status));
    state.SetIterationTime(once);
    a_seconds += once;
    prepare();
    b_peak = std::max(b_peak, Timed(state, b, input, &b_seconds));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["a_ms"] = a_seconds / n * 1e3;
  state.counters["b_ms"] = b_seconds / n * 1e3;
  state.counters["ratio"] = a_seconds / b_seconds;
  state.counters["a_peak_kib"] = static_cast<double>(a_peak);
  state.counters["b_peak_kib"] = static_cast<double>(b_peak);
}

// A book of n contacts given in reverse order: the sort has the most to do.
void WriteReversedBook(int n) {
  static std::string book;
  static int written = -1;
  if (written != n) {
    book.clear();
    for (int i = n - 1; i >= 0; --i) {
      const std::string k = std::to_string(100000 + i);
      book += Riga("COGNOME" + k, "NOME", "VIA ROMA " + k, "06 555" + k) + "\n";
    }
    written = n;
  }
  Scrivi(kFileRubrica, book);
}

// The whole program (load, list all, search, sort and save) on a full book of the default size
// against the floor program; and on a book of 10,000 contacts (load, search, sort and save).
void BM_SessionAgainstFloor(benchmark::State& state) {
  EnterWorkDir();
  const int n = static_cast<int>(state.range(0));
  const std::string cerca = "4\ncognome" + std::to_string(100000 + n / 2) + "\n\n";
  Paired(
      state, [n] { WriteReversedBook(n); }, {RUBRICA_BINARY, "--capacity", std::to_string(n)},
      {RUBRICA_FLOOR}, (n == kMaxUtenti ? "6\n" : "") + cerca + "7\n");
}
BENCHMARK(BM_SessionAgainstFloor)->Arg(kMaxUtenti)->Arg(10000)->UseManualTime()->MinTime(3.0);

constexpr int kContattiEsportati = 20000;

// The same contacts as rubrica.txt and as abook's own file, addressbook.
void WriteExportBooks() {
  static bool written = false;
  if (written) {
    return;
  }
  written = true;
  std::string book;
  std::string abook = "[format]\nprogram=abook\nversion=0.6.1\n\n";
  for (int i = 0; i < kContattiEsportati; ++i) {
    const std::string n = std::to_string(100000 + i);
    const std::string cognome = "COGNOME" + n;
    const std::string via = "VIA ROMA " + n;
    const std::string tel = "06 555" + n;
    const std::string cell = "333 " + n;
    const std::string mail = "U" + n + "@X.IT";
    book += Riga(cognome, "NOME", via, tel, cell, mail) + "\n";
    abook += "[" + std::to_string(i) + "]\nname=NOME " + cognome + "\nemail=" + mail +
             "\naddress=" + via + "\nphone=" + tel + "\nmobile=" + cell + "\n\n";
  }
  Scrivi(kFileRubrica, book);
  Scrivi("addressbook", abook);
}

// rubrica's export of 20,000 contacts against abook's conversion of the same contacts.
void BM_ExportAgainstAbook(benchmark::State& state, const char* rubrica_format,
                           const char* abook_format) {
  if (access(kAbook, X_OK) != 0) {
    state.SkipWithError("abook is not installed (scripts/install-deps.sh --bench installs it)");
    return;
  }
  EnterWorkDir();
  Paired(state, WriteExportBooks, {RUBRICA_BINARY, "--export", rubrica_format},
         {kAbook, "--convert", "--informat", "abook", "--infile", "addressbook", "--outformat",
          abook_format},
         "");
}
BENCHMARK_CAPTURE(BM_ExportAgainstAbook, vcard, "vcard", "vcard")->UseManualTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ExportAgainstAbook, csv, "csv", "csv")->UseManualTime()->MinTime(3.0);

// The query of a mail client over the same 20,000 contacts against abook's.
void BM_QueryAgainstAbook(benchmark::State& state) {
  if (access(kAbook, X_OK) != 0) {
    state.SkipWithError("abook is not installed (scripts/install-deps.sh --bench installs it)");
    return;
  }
  EnterWorkDir();
  Paired(state, WriteExportBooks, {RUBRICA_BINARY, "--query", "cognome110050"},
         {kAbook, "--datafile", "addressbook", "--mutt-query", "cognome110050"}, "");
}
BENCHMARK(BM_QueryAgainstAbook)->UseManualTime()->MinTime(3.0);

constexpr int kSchedeImportate = 100000;

// 100,000 vCard 3.0 cards as a phone writes them, in contatti.vcf; no book.
void WriteCards() {
  unlink(kFileRubrica);
  if (access("contatti.vcf", R_OK) == 0) {
    return;
  }
  std::string cards;
  for (int i = 0; i < kSchedeImportate; ++i) {
    const std::string n = std::to_string(i);
    cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cognome" + n + ";Nome;;;\r\nFN:Nome Cognome" + n +
             "\r\nTEL;TYPE=HOME,VOICE:06 " + n + "\r\nTEL;TYPE=CELL:333 " + n +
             "\r\nEMAIL;TYPE=INTERNET:n" + n + "@x.it\r\nADR;TYPE=HOME:;;Via Roma " + n +
             ";Roma;RM;00100;Italia\r\nEND:VCARD\r\n";
  }
  Scrivi("contatti.vcf", cards);  // the text goes with this scope: no child inherits its pages
}

// A dry run of the import of 100,000 cards into an empty book (100 come in, the rest are named:
// status 3) against abook's conversion of the same file into its own format.
void BM_ImportAgainstAbook(benchmark::State& state) {
  if (access(kAbook, X_OK) != 0) {
    state.SkipWithError("abook is not installed (scripts/install-deps.sh --bench installs it)");
    return;
  }
  EnterWorkDir();
  Paired(state, WriteCards, {RUBRICA_BINARY, "--import", "contatti.vcf", "--dry-run"},
         {kAbook, "--convert", "--informat", "vcard", "--infile", "contatti.vcf", "--outformat",
          "abook", "--outfile", "/dev/null"},
         "", 3);
}
BENCHMARK(BM_ImportAgainstAbook)->UseManualTime()->MinTime(3.0);

// What changed since the last sync.
enum class Cambio {
  kNessuno,      // nothing
  kUnoPerParte,  // one contact on each side
};

// The name of the card in cartella that holds testo.
std::string CartaCon(const std::string& cartella, const std::string& testo) {
  DIR* d = opendir(cartella.c_str());
  std::string trovata;
  for (const dirent* e = d != nullptr ? readdir(d) : nullptr; e != nullptr && trovata.empty();
       e = readdir(d)) {
    const std::string nome = cartella + "/" + e->d_name;
    if (e->d_name[0] != '.' && Leggi(nome).find(testo) != std::string::npos) {
      trovata = nome;
    }
  }
  if (d != nullptr) {
    closedir(d);
  }
  return trovata;
}

// Changes the first occurrence of da in the file to a.
void Sostituisci(const std::string& file, const std::string& da, const std::string& a) {
  std::string testo = Leggi(file);
  testo.replace(testo.find(da), da.size(), a);
  Scrivi(file, testo);
}

// A full book in step with its folder of cards, r/, and the same cards in two folders in step
// through vdirsyncer, v/; then, with kUnoPerParte, one card and one record of r/ changed, and one
// card on each side of v/.
void PreparaSync(Cambio cambio) {
  RunCommand("", {"rm", "-rf", "r", "v"});
  RunCommand("", {"mkdir", "-p", "r/vdir", "v/a", "v/b"});
  Scrivi("r/rubrica.txt", LibroOrdinato(kMaxUtenti));
  RunCommand("", {RUBRICA_BINARY, "-f", "r/rubrica.txt", "--sync", "r/vdir"});
  RunCommand("", {"sh", "-c", "cp r/vdir/*.vcf v/a/ && cp r/vdir/*.vcf v/b/"});
  char cwd[4096];
  const std::string qui = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  Scrivi("v/config",
         "[general]\nstatus_path = \"" + qui +
             "/v/status/\"\n[pair p]\na = \"a\"\nb = \"b\"\ncollections = null\n"
             "conflict_resolution = null\n[storage a]\ntype = \"filesystem\"\npath = \"" +
             qui + "/v/a/\"\nfileext = \".vcf\"\n[storage b]\ntype = \"filesystem\"\npath = \"" +
             qui + "/v/b/\"\nfileext = \".vcf\"\n");
  RunCommand("", {kVdirsyncer, "-c", "v/config", "discover"});
  RunCommand("", {kVdirsyncer, "-c", "v/config", "sync"});
  if (cambio == Cambio::kNessuno) {
    return;
  }
  Sostituisci(CartaCon("r/vdir", "N:COGNOME1000;"), "06 5551000", "06 9991000");
  Sostituisci("r/rubrica.txt", "06 5551001", "06 9991001");
  Sostituisci(CartaCon("v/a", "N:COGNOME1000;"), "06 5551000", "06 9991000");
  Sostituisci(CartaCon("v/b", "N:COGNOME1001;"), "06 5551001", "06 9991001");
}

// The sync of a full book with its folder against vdirsyncer's sync of the same folder.
void BM_SyncAgainstVdirsyncer(benchmark::State& state, Cambio cambio) {
  if (access(kVdirsyncer, X_OK) != 0) {
    state.SkipWithError(
        "vdirsyncer is not installed (scripts/install-deps.sh --bench installs it)");
    return;
  }
  EnterWorkDir();
  Paired(
      state, [cambio] { PreparaSync(cambio); },
      {RUBRICA_BINARY, "-f", "r/rubrica.txt", "--sync", "r/vdir"},
      {kVdirsyncer, "-c", "v/config", "sync"}, "");
}
BENCHMARK_CAPTURE(BM_SyncAgainstVdirsyncer, nothing_changed, Cambio::kNessuno)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(BM_SyncAgainstVdirsyncer, one_change_each_side, Cambio::kUnoPerParte)
    ->UseManualTime()
    ->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
