#include "store/export.h"

#include <string_view>

#include "store/utf8.h"

namespace {

constexpr std::size_t kMaxOttetti = 75;  // a vCard line's octets before it is folded

// The six fields of a contact as UTF-8 text without trailing blanks.
struct Testi {
  std::string cognome, nome, indirizzo, tel, cell, mail;
};

std::string Pulito(std::string_view campo, Codifica codifica) {
  const std::size_t fine = campo.find_last_not_of(' ');
  return InUtf8(campo.substr(0, fine == std::string_view::npos ? 0 : fine + 1), codifica);
}

Testi TestiDi(const utente& ut) {
  const std::string riga = std::string(Campo(ut.cognome)) + std::string(Campo(ut.nome)) +
                           std::string(Campo(ut.indirizzo)) + std::string(Campo(ut.tel)) +
                           std::string(Campo(ut.cell)) + std::string(Campo(ut.mail));
  const Codifica c = CodificaDi(riga);
  return {Pulito(Campo(ut.cognome), c), Pulito(Campo(ut.nome), c), Pulito(Campo(ut.indirizzo), c),
          Pulito(Campo(ut.tel), c),     Pulito(Campo(ut.cell), c), Pulito(Campo(ut.mail), c)};
}

// A vCard text value with its backslashes, commas, semicolons and line ends escaped.
std::string Escape(const std::string& testo) {
  std::string out;
  for (const char c : testo) {
    switch (c) {
      case '\\':
      case ',':
      case ';':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\n':
      case '\r':
        out.append("\\n");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool Continuazione(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One content line with its CR LF, folded into lines of at most 75 octets, each fold a CR LF and
// one blank, never inside a UTF-8 sequence.
std::string Riga(const std::string& riga) {
  std::string out;
  std::size_t da = 0;
  std::size_t spazio = kMaxOttetti;
  while (riga.size() - da > spazio) {
    std::size_t a = da + spazio;
    while (a > da && Continuazione(riga[a])) {
      --a;
    }
    out.append(riga, da, a - da).append("\r\n ");
    da = a;
    spazio = kMaxOttetti - 1;  // the blank that opens a folded line counts
  }
  return out.append(riga, da, std::string::npos).append("\r\n");
}

std::string VCard(const Testi& t) {
  std::string fn = t.nome;
  if (!t.cognome.empty()) {
    fn += (fn.empty() ? "" : " ") + t.cognome;
  }
  std::string card = Riga("BEGIN:VCARD") + Riga("VERSION:4.0");
  card += Riga("N:" + Escape(t.cognome) + ";" + Escape(t.nome) + ";;;");
  card += Riga("FN:" + Escape(fn));
  if (!t.indirizzo.empty()) {
    card += Riga("ADR:;;" + Escape(t.indirizzo) + ";;;;");
  }
  if (!t.tel.empty()) {
    card += Riga("TEL;TYPE=voice:" + Escape(t.tel));
  }
  if (!t.cell.empty()) {
    card += Riga("TEL;TYPE=cell:" + Escape(t.cell));
  }
  if (!t.mail.empty()) {
    card += Riga("EMAIL:" + Escape(t.mail));
  }
  return card + Riga("END:VCARD");
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string CampoCsv(const std::string& testo) {
  if (testo.find_first_of(",\"\r\n") == std::string::npos) {
    return testo;
  }
  std::string out = "\"";
  for (const char c : testo) {
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return out + "\"";
}

std::string Csv(const Testi& t) {
  return CampoCsv(t.cognome) + "," + CampoCsv(t.nome) + "," + CampoCsv(t.indirizzo) + "," +
         CampoCsv(t.tel) + "," + CampoCsv(t.cell) + "," + CampoCsv(t.mail) + "\r\n";
}

}  // namespace

std::string InizioEsportazione(Formato formato) {
  return formato == Formato::kCsv ? "cognome,nome,indirizzo,telefono,cellulare,email\r\n" : "";
}

std::string EsportaUtente(const utente& ut, Formato formato) {
  const Testi t = TestiDi(ut);
  return formato == Formato::kCsv ? Csv(t) : VCard(t);
}
