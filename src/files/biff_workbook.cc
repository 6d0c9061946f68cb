#include "files/biff_workbook.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "files/little_endian.h"
#include "text/utf8.h"

namespace molan {
namespace {

using little_endian::put16;
using little_endian::put32;
using little_endian::put8;
using little_endian::store16;
using little_endian::store32;

// Record types.
enum : std::uint16_t {
  eof_record = 0x000A,
  codepage_record = 0x0042,
  window1_record = 0x003D,
  font_record = 0x0031,
  xf_record = 0x00E0,
  style_record = 0x0293,
  boundsheet_record = 0x0085,
  sst_record = 0x00FC,
  continue_record = 0x003C,
  extsst_record = 0x00FF,
  bof_record = 0x0809,
  dimensions_record = 0x0200,
  labelsst_record = 0x00FD,
  number_record = 0x0203,
  window2_record = 0x023E,
};

// The most data bytes of one record.
constexpr std::size_t max_record_data = 8224;
// The cell format that every cell uses: Excel's default cell XF, after 15 style XFs.
constexpr std::uint16_t cell_xf = 15;

void record(std::string& out, std::uint16_t type, std::string_view data) {
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
}

// A record from a list of little-endian fields, each of 1, 2 or 4 bytes.
struct field {
  std::uint32_t value;
  int bytes;
};
void record(std::string& out, std::uint16_t type, std::initializer_list<field> fields) {
  std::size_t length = 0;
  for (const field& f : fields) length += f.bytes;
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(length));
  for (const field& f : fields) {
    little_endian::append(out, f.value, f.bytes);
  }
}

void bof(std::string& out, std::uint16_t substream) {
  // BIFF8, build 0x0DBB of 1997, fWin set; the lowest BIFF version is 6.
  record(out, bof_record,
         {{0x0600, 2}, {substream, 2}, {0x0DBB, 2}, {0x07CC, 2}, {0x41, 4}, {6, 4}});
}

std::u16string utf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = utf8::next(text, i);
    if (c < 0) c = 0xFFFD;
    if (U16_LENGTH(c) == 2) {
      units += static_cast<char16_t>(U16_LEAD(c));
      units += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

// Builds records whose data may run over into CONTINUE records, and keeps track of where
// in the stream each byte lands.
class continued_record {
 public:
  continued_record(std::string& out, std::uint16_t type) : out_(out) { open(type); }
  ~continued_record() { close(); }

  // Bytes left in the current record.
  std::size_t room() const { return max_record_data - (out_.size() - start_ - 4); }
  // Ends the current record and starts a CONTINUE record.
  void next() {
    close();
    open(continue_record);
  }
  // The stream offset of the next byte, and its offset inside the record, header included.
  std::size_t stream_offset() const { return out_.size(); }
  std::size_t record_offset() const { return out_.size() - start_; }

 private:
  void open(std::uint16_t type) {
    start_ = out_.size();
    put16(out_, type);
    put16(out_, 0);
  }
  void close() { store16(out_, start_ + 2, static_cast<std::uint16_t>(out_.size() - start_ - 4)); }

  std::string& out_;
  std::size_t start_ = 0;
};

// The shared string table: every distinct text once, in order of first use, split across
// CONTINUE records so that no record holds more than 8,224 bytes and no string's header or
// UTF-16 code unit is split; and the EXTSST index of it.
void shared_strings(std::string& out, std::span<const std::string_view> strings,
                    std::uint32_t references) {
  const std::size_t per_bucket = std::max<std::size_t>(8, 1 + strings.size() / 128);
  std::string buckets;
  {
    continued_record sst(out, sst_record);
    put32(out, references);
    put32(out, static_cast<std::uint32_t>(strings.size()));
    for (std::size_t i = 0; i < strings.size(); ++i) {
      const std::u16string units = utf16(strings[i]);
      const bool wide =
          std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 0xFF; });
      const std::size_t unit_size = wide ? 2 : 1;
      // The header and the first character stay together.
      if (sst.room() < 3 + unit_size) sst.next();
      if (i % per_bucket == 0) {
        put32(buckets, static_cast<std::uint32_t>(sst.stream_offset()));
        put16(buckets, static_cast<std::uint16_t>(sst.record_offset()));
        put16(buckets, 0);
      }
      put16(out, static_cast<std::uint16_t>(units.size()));
      put8(out, wide ? 1 : 0);
      for (std::size_t done = 0; done < units.size();) {
        if (sst.room() < unit_size) {
          sst.next();
          put8(out, wide ? 1 : 0);  // a continued string repeats its option byte
        }
        const std::size_t take = std::min(units.size() - done, sst.room() / unit_size);
        for (std::size_t k = done; k < done + take; ++k) {
          wide ? put16(out, units[k]) : put8(out, static_cast<std::uint8_t>(units[k]));
        }
        done += take;
      }
    }
  }
  std::string extsst;
  put16(extsst, static_cast<std::uint16_t>(per_bucket));
  record(out, extsst_record, extsst + buckets);
}

// The records of the workbook's globals before the sheet list: code page, window, fonts,
// cell formats and the Normal style, in the order Excel writes them.
void globals_head(std::string& out, std::size_t sheet_count) {
  bof(out, 0x0005);
  record(out, codepage_record, {{1200, 2}});
  record(out, window1_record,
         {{0, 2},
          {0, 2},
          {0x25BC, 2},
          {0x1572, 2},
          {0x38, 2},
          {0, 2},
          {0, 2},
          {static_cast<std::uint32_t>(sheet_count > 0), 2},
          {0x258, 2}});
  for (int font = 0; font < 4; ++font) {
    // Arial, 10 points, regular, automatic colour.
    record(out, font_record,
           {{200, 2},
            {0, 2},
            {0x7FFF, 2},
            {400, 2},
            {0, 2},
            {0, 1},
            {0, 1},
            {0, 1},
            {0, 1},
            {5, 1},
            {0, 1},
            {'A', 1},
            {'r', 1},
            {'i', 1},
            {'a', 1},
            {'l', 1}});
  }
  // XF 0 is the Normal style, 1 to 14 further style XFs, 15 the default cell format; all
  // with font 0 and the General number format.
  for (int xf = 0; xf < 16; ++xf) {
    const bool cell = xf == 15;
    const std::uint32_t used_attributes = xf == 0 || cell ? 0x00 : 0xF4;
    record(out, xf_record,
           {{0, 2},
            {0, 2},
            {cell ? 0x0001u : 0xFFF5u, 2},
            {0x20, 1},
            {0, 1},
            {0, 1},
            {used_attributes, 1},
            {0, 4},
            {0, 4},
            {0x20C0, 2}});
  }
  record(out, style_record, {{0x8000, 2}, {0, 1}, {0xFF, 1}});
}

}  // namespace

std::string workbook_stream(std::span<const worksheet> sheets) {
  std::string out;
  globals_head(out, sheets.size());

  // The sheet list, with the offsets of the sheets filled in once they are written.
  std::vector<std::size_t> sheet_offsets;
  for (const worksheet& sheet : sheets) {
    const std::u16string name = utf16(sheet.name);
    std::string data;
    put32(data, 0);
    put8(data, 0);  // visible
    put8(data, 0);  // worksheet
    put8(data, static_cast<std::uint8_t>(name.size()));
    put8(data, 1);
    for (char16_t unit : name) put16(data, unit);
    sheet_offsets.push_back(out.size() + 4);
    record(out, boundsheet_record, data);
  }

  // Every distinct text once, in order of first use; and each text cell's string, in order.
  std::size_t cells = 0;
  for (const worksheet& sheet : sheets) {
    for (const table_row* row : sheet.rows) cells += row->size();
  }
  std::vector<std::string_view> strings;
  std::vector<std::uint32_t> cell_strings;
  cell_strings.reserve(cells);
  absl::flat_hash_map<absl::string_view, std::uint32_t> string_ids;
  string_ids.reserve(cells);
  for (const worksheet& sheet : sheets) {
    for (const table_row* row : sheet.rows) {
      for (const table_cell& cell : *row) {
        const auto* text = std::get_if<std::string_view>(&cell);
        if (!text || text->empty()) continue;
        const auto [it, added] =
            string_ids.try_emplace(absl::string_view(text->data(), text->size()),
                                   static_cast<std::uint32_t>(strings.size()));
        if (added) strings.push_back(*text);
        cell_strings.push_back(it->second);
      }
    }
  }
  const auto references = static_cast<std::uint32_t>(cell_strings.size());
  // About what the records take: 14 to 18 bytes a cell, and the strings.
  out.reserve(out.size() + 18 * cells + 3 * cells * 4);
  shared_strings(out, strings, references);
  record(out, eof_record, std::string_view());

  std::size_t next_string = 0;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    const worksheet& sheet = sheets[s];
    store32(out, sheet_offsets[s], static_cast<std::uint32_t>(out.size()));
    bof(out, 0x0010);
    std::size_t columns = 0;
    for (const table_row* row : sheet.rows) columns = std::max(columns, row->size());
    const auto rows = static_cast<std::uint32_t>(sheet.rows.size());
    const auto cols = static_cast<std::uint32_t>(rows ? columns : 0);
    record(out, dimensions_record, {{0, 4}, {rows, 4}, {0, 2}, {cols, 2}, {0, 2}});
    for (std::uint32_t r = 0; r < rows; ++r) {
      const table_row& row = *sheet.rows[r];
      for (std::uint32_t c = 0; c < row.size(); ++c) {
        if (const auto* text = std::get_if<std::string_view>(&row[c])) {
          if (text->empty()) continue;
          record(out, labelsst_record,
                 {{r, 2}, {c, 2}, {cell_xf, 2}, {cell_strings[next_string++], 4}});
        } else {
          const auto bits =
              std::bit_cast<std::uint64_t>(static_cast<double>(std::get<std::int64_t>(row[c])));
          record(out, number_record,
                 {{r, 2},
                  {c, 2},
                  {cell_xf, 2},
                  {static_cast<std::uint32_t>(bits), 4},
                  {static_cast<std::uint32_t>(bits >> 32), 4}});
        }
      }
    }
    // Grid, headers, zeros and outline symbols shown; the first sheet selected and active.
    const std::uint32_t options = s == 0 ? 0x06B6 : 0x00B6;
    record(out, window2_record, {{options, 2}, {0, 2}, {0, 2}, {0x40, 4}, {0, 2}, {0, 2}, {0, 4}});
    record(out, eof_record, std::string_view());
  }
  if (out.size() < 4096) out.resize(4096, '\0');
  return out;
}

}  // namespace molan
