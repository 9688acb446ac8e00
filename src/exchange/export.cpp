/*
 * Turns one contact at a time into a CSV record or a vCard, appended to the caller's string. Both
 * paths first judge the encoding of the six fields together, then pass each through testo_, where
 * it loses its padding and becomes UTF-8. CSV writes testo_ straight out; a vCard keeps the
 * converted fields in campi_, then builds each property in riga_, which is escaped, folded and
 * emptied before the next. The buffers are shared between calls, so riga_ must be empty whenever a
 * contact begins.
 */
#include "exchange/export.h"

#include <string_view>

#include "store/utf8.h"
#include "store/uuid.h"

namespace {

constexpr std::size_t kMaxOttetti = 75;  // a vCard line's octets before it is folded

}  // namespace

std::string Chiave(const utente& ut) {
  std::string chiave(SenzaRiempimento(Campo(ut.cognome)));
  // Added as a character, since append("\0") would see an empty C string and add nothing.
  chiave.push_back('\0');
  chiave.append(SenzaRiempimento(Campo(ut.nome)));
  return chiave;
}

void Esportatore::Inizio(std::string* out) const {
  if (formato_ == Formato::kCsv) {
    // The column order must match the campi arrays in Testi and Utente.
    out->append("cognome,nome,indirizzo,telefono,cellulare,email\r\n");
  }
}

void Esportatore::Testo(std::string_view campo, bool utf8) {
  const std::string_view testo = SenzaRiempimento(campo);
  testo_.clear();
  // ASCII bytes are the same in both encodings, so they need no conversion.
  if (Ascii(testo)) {
    testo_.append(testo);
  } else {
    AggiungiUtf8(testo, utf8 ? Codifica::kUtf8 : Codifica::kWindows1252, &testo_);
  }
  if (controlli_ == Controlli::kVisibili) {
    testo_ = Visibile(testo_);
  }
}

void EscapeVCard(std::string_view testo, std::string* riga) {
  unsigned speciali = 0;  // most values need no escape
  for (const char c : testo) {
    speciali |= static_cast<unsigned>(c == '\\') | static_cast<unsigned>(c == ',') |
                static_cast<unsigned>(c == ';') | static_cast<unsigned>(c == '\n') |
                static_cast<unsigned>(c == '\r');
  }
  if (speciali == 0) {
    riga->append(testo);
    return;
  }
  for (const char c : testo) {
    switch (c) {
      case '\\':
      case ',':
      case ';':
        riga->push_back('\\');
        riga->push_back(c);
        break;
      case '\n':
      case '\r':
        riga->append("\\n");
        break;
      default:
        riga->push_back(c);
    }
  }
}

void Esportatore::Escape() {
  EscapeVCard(testo_, &riga_);
}

// The first piece takes 75 octets and later ones 74 plus the opening blank: 160 ASCII octets
// become lines of 75, 75 and 12.
void PiegaRiga(std::string_view riga, std::string_view a_capo, std::string* out) {
  std::size_t da = 0;
  std::size_t spazio = kMaxOttetti;
  while (riga.size() - da > spazio) {
    std::size_t taglio = TaglioUtf8(riga.substr(da), spazio);
    // Backing up to a character's start costs at most 3 octets. Forcing the full cut otherwise
    // also keeps da advancing, so the loop ends.
    if (spazio - taglio > 3) {
      taglio = spazio;  // a run of continuation bytes longer than any character: no UTF-8 there
    }
    const std::size_t a = da + taglio;
    out->append(riga.substr(da, a - da)).append(a_capo).push_back(' ');
    da = a;
    spazio = kMaxOttetti - 1;  // the blank that opens a folded line counts
  }
  out->append(riga.substr(da)).append(a_capo);
}

void Esportatore::Riga(std::string* out) {
  PiegaRiga(riga_, "\r\n", out);
  riga_.clear();
}

// Quoted when it holds a comma, a quote or a line end.
void Esportatore::CampoCsv(std::string* out) const {
  if (testo_.find_first_of(",\"\r\n") == std::string::npos) {
    out->append(testo_);
    return;
  }
  out->push_back('"');
  for (const char c : testo_) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') {
      out->push_back('"');
    }
    out->push_back(c);
  }
  out->push_back('"');
}

void Esportatore::Testi(const utente& ut, std::string testi[6]) {
  const std::string_view campi[] = {Campo(ut.cognome), Campo(ut.nome), Campo(ut.indirizzo),
                                    Campo(ut.tel),     Campo(ut.cell), Campo(ut.mail)};
  const bool utf8 = Utf8(campi);
  for (std::size_t i = 0; i < 6; ++i) {
    Testo(campi[i], utf8);
    testi[i] = testo_;
  }
}

bool Esportatore::Utf8(const std::string_view (&campi)[6]) {
  // The encoding is that of the whole line, so that a character cut by a field boundary is
  // told from a Windows-1252 byte.
  bool ascii = true;
  for (const std::string_view campo : campi) {
    ascii = ascii && Ascii(campo);
  }
  if (ascii) {
    return true;
  }
  // riga_ is borrowed to join the fields and emptied again, because VCard appends to it without
  // clearing it first.
  riga_.clear();
  for (const std::string_view campo : campi) {
    riga_.append(campo);
  }
  const bool utf8 = Utf8Valido(riga_);
  riga_.clear();
  return utf8;
}

void Esportatore::Utente(const utente& ut, std::string* out, std::string_view uid) {
  if (formato_ == Formato::kCsv) {
    const std::string_view campi[] = {Campo(ut.cognome), Campo(ut.nome), Campo(ut.indirizzo),
                                      Campo(ut.tel),     Campo(ut.cell), Campo(ut.mail)};
    const bool utf8 = Utf8(campi);
    for (std::size_t i = 0; i < 6; ++i) {
      Testo(campi[i], utf8);
      CampoCsv(out);
      // The sixth field is followed by the CR of the record's CR LF instead of a comma.
      out->push_back(i + 1 < 6 ? ',' : '\r');
    }
    out->push_back('\n');
    return;
  }
  Testi(ut, campi_);
  VCard(ut, uid, out);
}

void Esportatore::VCard(const utente& ut, std::string_view uid, std::string* out) {
  const bool v4 = formato_ == Formato::kVCard;
  const std::string& cognome = campi_[0];
  const std::string nome = campi_[1] == "-" ? std::string() : campi_[1];
  out->append(v4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:"
                 : "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:");
  if (uid.empty()) {
    // The key comes from the raw fields, not from campi_, so neither the format nor the treatment
    // of control characters changes the UID.
    out->append(UuidDaNome(Chiave(ut)));
  } else {
    EscapeVCard(uid, out);
  }
  out->append("\r\n");
  riga_.append("N:");
  testo_ = cognome;
  Escape();
  riga_.push_back(';');
  testo_ = nome;
  Escape();
  // N has five parts, of which the last three stay empty: ROSSI with the name "-" gives
  // N:ROSSI;;;;
  riga_.append(";;;");
  Riga(out);
  riga_.append("FN:");
  testo_ = nome;
  if (!cognome.empty()) {
    testo_.append(nome.empty() ? "" : " ").append(cognome);
  }
  Escape();
  Riga(out);
  // The index campo follows the order Testi fills. The semicolons in prima and dopo stay outside
  // Escape, which would turn them into text; they place the whole address in the third of ADR's
  // seven parts.
  const struct {
    std::size_t campo;
    const char* prima4;
    const char* prima3;
    const char* dopo;
  } altri[] = {{2, "ADR:;;", "ADR:;;", ";;;;"},
               {3, "TEL;TYPE=home,voice:", "TEL;TYPE=HOME,VOICE:", ""},
               {4, "TEL;TYPE=cell:", "TEL;TYPE=CELL:", ""},
               {5, "EMAIL:", "EMAIL;TYPE=INTERNET:", ""}};
  for (const auto& altro : altri) {
    if (!campi_[altro.campo].empty()) {
      riga_.append(v4 ? altro.prima4 : altro.prima3);
      testo_ = campi_[altro.campo];
      Escape();
      riga_.append(altro.dopo);
      Riga(out);
    }
  }
  out->append("END:VCARD\r\n");
}
