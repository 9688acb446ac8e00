// The bytes of a file to import, handed over a block at a time, so that a file of any size is
// read in the memory of a few blocks.
#ifndef RUBRICA_EXCHANGE_SORGENTE_H_
#define RUBRICA_EXCHANGE_SORGENTE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "os/file_system.h"
#include "os/status.h"

class Sorgente {
 public:
  virtual ~Sorgente() = default;
  // Appends the next block of the file to *buf. False at the end of the file, and when it
  // cannot be read: causa() then says why.
  virtual bool Leggi(std::string* buf) = 0;
  virtual const Status& causa() const = 0;
};

// A text held whole, as one block.
class SorgenteTesto : public Sorgente {
 public:
  explicit SorgenteTesto(std::string_view testo) : testo_(testo) {}
  bool Leggi(std::string* buf) override;
  const Status& causa() const override { return causa_; }

 private:
  std::string_view testo_;
  Status causa_ = Status::Ok();
};

// A handle of the file layer (an open file, or standard input), read a block at a time; the
// handle stays open.
class SorgenteFile : public Sorgente {
 public:
  SorgenteFile(FileSystem& fs, int file) : fs_(fs), file_(file) {}
  bool Leggi(std::string* buf) override;
  const Status& causa() const override { return causa_; }

 private:
  FileSystem& fs_;
  const int file_;
  Status causa_ = Status::Ok();
};

// How far a look at the beginning of a file has gone, so that the next look, after more bytes
// came, takes up from there: each byte is looked at once, however few bytes each read gives.
struct Sguardo {
  std::size_t riga = 0;     // where the line being looked at begins
  std::size_t cercato = 0;  // how far it is known to hold no line end
};

// Another source with its beginning read ahead, so that what the file is can be told before it
// is read: block after block until basta says the beginning is enough, or a block's worth or
// the end of the file is reached (a pipe may give a few bytes at a time).
class Anteprima : public Sorgente {
 public:
  using Basta = bool (*)(std::string_view inizio, Sguardo* sguardo);
  Anteprima(Sorgente* sorgente, Basta basta);
  // The beginning read ahead, kept for the life of the object (empty for an empty file).
  std::string_view inizio() const { return inizio_; }
  bool Leggi(std::string* buf) override;
  const Status& causa() const override { return sorgente_->causa(); }

 private:
  Sorgente* const sorgente_;
  std::string inizio_;
  bool dato_ = false;  // whether the first block was handed over
};

// Another source as UTF-8: one that begins with a UTF-16 byte order mark (little or big endian,
// as Outlook and older Google exports write it) is decoded, its mark becoming UTF-8's; any other
// is handed over as it is. A lone surrogate or an odd last byte becomes U+FFFD.
class SorgenteUtf8 : public Sorgente {
 public:
  explicit SorgenteUtf8(Sorgente* sorgente) : sorgente_(sorgente) {}
  bool Leggi(std::string* buf) override;
  const Status& causa() const override { return sorgente_->causa(); }

 private:
  enum class Codifica { kIgnota, kUtf8, kUtf16Le, kUtf16Be };
  // Decodes the UTF-16 bytes of grezzi_ that make whole characters into *buf.
  void Decodifica(std::string* buf, bool fine);

  Sorgente* const sorgente_;
  Codifica codifica_ = Codifica::kIgnota;
  std::string grezzi_;  // bytes read and not yet handed over
};

// The bytes of a source a byte or a line at a time, through a buffer of a few blocks.
class Cursore {
 public:
  explicit Cursore(Sorgente* sorgente) : sorgente_(sorgente) {}

  // The next byte without taking it, or -1 at the end.
  int Guarda() {
    if (pos_ == buf_.size() && !Riempi()) {
      return -1;
    }
    return static_cast<unsigned char>(buf_[pos_]);
  }
  // The next byte, taken, or -1 at the end.
  int Prendi() {
    const int c = Guarda();
    pos_ += c >= 0 ? 1 : 0;
    return c;
  }
  // The next line in *riga, without its line end (CR LF, LF or a lone CR), valid until the next
  // call; false at the end.
  bool Riga(std::string_view* riga);
  // The next line's first bytes, at most n of them and none past its line end, without taking
  // them; empty at the end.
  std::string_view Testa(std::size_t n);
  // Takes the next line and its line end without holding it: a line of any length costs the
  // memory of a block. False at the end.
  bool SaltaRiga();
  // How many bytes of the source have been taken so far.
  std::size_t Posizione() const { return scartati_ + pos_; }

 private:
  // Reads one more block after what is not taken yet; false at the end.
  bool Riempi();

  Sorgente* const sorgente_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t scartati_ = 0;  // bytes taken and gone from buf_
  bool finito_ = false;
};

#endif  // RUBRICA_EXCHANGE_SORGENTE_H_
