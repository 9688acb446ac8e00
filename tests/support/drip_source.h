// A file to import handed over a few bytes at a time, as a slow pipe gives it, so that every
// place where a block may end is met.
#ifndef RUBRICA_TESTS_SUPPORT_DRIP_SOURCE_H_
#define RUBRICA_TESTS_SUPPORT_DRIP_SOURCE_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/sorgente.h"

class Goccia : public Sorgente {
 public:
  Goccia(std::string_view testo, std::size_t passo) : testo_(testo), passo_(passo) {}
  bool Leggi(std::string* buf) override {
    if (testo_.empty()) {
      return false;
    }
    const std::size_t n = std::min(passo_, testo_.size());
    buf->append(testo_.substr(0, n));
    testo_.remove_prefix(n);
    return true;
  }
  const Status& causa() const override { return ok_; }

 private:
  std::string_view testo_;
  const std::size_t passo_;
  Status ok_ = Status::Ok();
};

#endif  // RUBRICA_TESTS_SUPPORT_DRIP_SOURCE_H_
