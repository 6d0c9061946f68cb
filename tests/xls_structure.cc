/*
 * Checks that a file is a version 3 compound file whose only stream is a Workbook, and that the
 * BIFF8 records in that stream agree with each other. xls_structure_problems builds a checker, and
 * its run first walks the container: the header, the DIFAT, the FAT, the directory and which part
 * owns each sector. Only if that found no problem does it parse the records of the extracted
 * stream. Problems pile up as text in problems_, so one run reports all it finds and stops early
 * only where going on is impossible. The owners_ map, shared by the container steps, catches
 * sectors claimed twice or by nothing.
 */
#include "xls_structure.h"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <set>

namespace molan::testing {
namespace {

// Special FAT entry values: DIFAT sector, FAT sector, end of chain and unused sector.
constexpr std::uint32_t difat_mark = 0xFFFFFFFC, fat_mark = 0xFFFFFFFD, end_of_chain = 0xFFFFFFFE,
                        free_sector = 0xFFFFFFFF;

// Reads a little-endian value without bounds checks, so callers keep at + 1 inside b. The bytes 3E
// 00 give 0x3E.
std::uint32_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
// The low half comes first: the bytes 00 10 00 00 give 4096.
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

class checker {
 public:
  explicit checker(std::string_view file) : file_(file) {}

  // Records are parsed only from a sound container; a broken chain could give a stream that does
  // not match the file.
  std::vector<std::string> run() {
    const std::string stream = container();
    if (problems_.empty()) records(stream);
    return problems_;
  }

 private:
  template <typename... Args>
  void problem(fmt::format_string<Args...> text, Args&&... args) {
    problems_.push_back(fmt::format(text, std::forward<Args>(args)...));
  }

  // Sector n starts at byte 512 + 512n, because the 512-byte header comes first. Callers check the
  // id against sector_count_ first, since substr throws when its start is past the end.
  std::string_view sector(std::uint32_t id) const {
    return file_.substr(512 + 512 * std::size_t{id}, 512);
  }

  // Follows a chain from first, marking its sectors as used by what.
  std::vector<std::uint32_t> chain(std::uint32_t first, const char* what) {
    std::vector<std::uint32_t> ids;
    // A free or DIFAT/FAT mark is never a valid sector index, so such a value ends the walk
    // through the bounds check below.
    for (std::uint32_t id = first; id != end_of_chain;) {
      if (id >= sector_count_ || id >= fat_.size()) {
        problem("{}: chain leaves the file at sector {}", what, id);
        break;
      }
      // Inserting fails for a sector that is already owned. This also ends a chain that loops back
      // on itself, which would otherwise never finish.
      if (!owners_.emplace(id, what).second) {
        problem("{}: sector {} is also in {}", what, id, owners_[id]);
        break;
      }
      ids.push_back(id);
      id = fat_[id];
    }
    return ids;
  }

  // Checks the compound file and returns its Workbook stream.
  std::string container() {
    // The smallest valid file is the header plus one sector.
    if (file_.size() < 1024 || file_.size() % 512 != 0) {
      problem("file length {} is not 512 + n * 512", file_.size());
      return {};
    }
    // A file of 3072 bytes, for example, has 5 sectors after its header.
    sector_count_ = static_cast<std::uint32_t>(file_.size() / 512 - 1);
    if (file_.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
      problem("signature");
    // Minor and major version, byte order, 512-byte sectors (shift 9), 64-byte mini sectors, no
    // directory-sector count, and the 4096-byte mini stream cutoff.
    if (u16(file_, 24) != 0x3E || u16(file_, 26) != 3 || u16(file_, 28) != 0xFFFE ||
        u16(file_, 30) != 9 || u16(file_, 32) != 6 || u32(file_, 40) != 0 ||
        u32(file_, 56) != 4096) {
      problem("header fields of a version 3 file");
    }
    if (u32(file_, 60) != end_of_chain || u32(file_, 64) != 0) problem("a mini FAT");

    // The FAT sectors: 109 in the header, the rest in the DIFAT chain.
    const std::uint32_t fat_count = u32(file_, 44);
    std::vector<std::uint32_t> fat_ids;
    // The header holds 109 slots, from byte 76 to the header's end (76 + 4 × 109 = 512). Slots
    // past the FAT count must be free.
    for (std::size_t i = 0; i < 109; ++i) {
      const std::uint32_t id = u32(file_, 76 + 4 * i);
      if (i < fat_count)
        fat_ids.push_back(id);
      else if (id != free_sector)
        problem("header DIFAT slot {} is not free", i);
    }
    std::vector<std::uint32_t> difat_ids;
    std::uint32_t next = u32(file_, 68);
    // The first DIFAT sector is at byte 68 and the DIFAT sector count at byte 72.
    for (std::uint32_t d = 0; d < u32(file_, 72); ++d) {
      if (next >= sector_count_) return problem("DIFAT chain leaves the file"), std::string();
      difat_ids.push_back(next);
      const std::string_view s = sector(next);
      // Each DIFAT sector holds 127 FAT sector ids, with the next DIFAT sector's id in its last 4
      // bytes at offset 508.
      for (std::size_t slot = 0; slot < 127; ++slot) {
        const std::uint32_t id = u32(s, 4 * slot);
        if (fat_ids.size() < fat_count)
          fat_ids.push_back(id);
        else if (id != free_sector)
          problem("DIFAT slot {} of sector {} is not free", slot, next);
      }
      next = u32(s, 508);
    }
    if (next != end_of_chain) problem("the DIFAT does not end with ENDOFCHAIN");
    if (fat_ids.size() != fat_count) return problem("FAT sectors missing"), std::string();
    // Each FAT sector holds 128 entries; 109 FAT sectors, for example, cover 13952 sectors.
    if (std::size_t{fat_count} * 128 < sector_count_) problem("the FAT does not cover the file");
    for (std::uint32_t id : fat_ids) {
      if (id >= sector_count_) return problem("FAT sector {} outside the file", id), std::string();
      // fat_ is built in FAT-sector order, so fat_[n] is the entry for sector n.
      for (std::size_t k = 0; k < 128; ++k) fat_.push_back(u32(sector(id), 4 * k));
    }
    // FAT and DIFAT sectors are claimed before any chain is followed, so a chain that runs into
    // them is reported as overlapping.
    for (std::uint32_t id : fat_ids) {
      if (fat_[id] != fat_mark) problem("FAT sector {} not marked FATSECT", id);
      owners_.emplace(id, "FAT");
    }
    for (std::uint32_t id : difat_ids) {
      if (fat_[id] != difat_mark) problem("DIFAT sector {} not marked DIFSECT", id);
      owners_.emplace(id, "DIFAT");
    }
    // fat_ can hold up to 127 more entries than there are sectors; these must all be free.
    for (std::size_t id = sector_count_; id < fat_.size(); ++id) {
      if (fat_[id] != free_sector) problem("FAT entry {} past the end is not free", id);
    }

    // The directory: the root, and the Workbook stream as its only child.
    const auto directory = chain(u32(file_, 48), "directory");
    // An empty chain means the first directory sector was out of range, and nothing more can be
    // read.
    if (directory.empty()) return {};
    // Directory entries are 128 bytes long. Only the first directory sector is read: the root is
    // entry 0 and the Workbook is entry 1.
    const std::string_view root = sector(directory[0]).substr(0, 128);
    const std::string_view book = sector(directory[0]).substr(128, 128);
    // Byte 64 gives the name's length in bytes, including its terminating zero unit. "Root Entry"
    // gives 22, so i runs from 0 to 18 and yields 10 characters, keeping the low byte of each
    // unit.
    const auto name = [](std::string_view entry) {
      std::string text;
      for (std::size_t i = 0; i + 2 < u16(entry, 64); i += 2)
        text += static_cast<char>(u16(entry, i));
      return text;
    };
    if (name(root) != "Root Entry" || root[66] != 5) problem("entry 0 is not the root");
    // The root's child (byte 76) must be entry 1, a stream (type 2) named Workbook.
    if (u32(root, 76) != 1 || name(book) != "Workbook" || book[66] != 2)
      problem("no Workbook entry");
    // The Workbook entry must have no left or right sibling and be coloured black (1).
    if (u32(book, 68) != free_sector || u32(book, 72) != free_sector || book[67] != 1) {
      problem("the Workbook entry is not a black leaf");
    }
    const std::uint32_t size = u32(book, 120);
    if (size < 4096) problem("Workbook stream of {} bytes belongs in a mini stream", size);
    const auto ids = chain(u32(book, 116), "Workbook");
    // The chain must have exactly as many sectors as the size needs: 4097 bytes need 9.
    if (ids.size() != (size + 511) / 512)
      problem("Workbook chain of {} sectors for {} bytes", ids.size(), size);
    // Every sector must belong to the FAT, the DIFAT, the directory or the Workbook.
    for (std::uint32_t id = 0; id < sector_count_; ++id) {
      if (!owners_.contains(id)) problem("sector {} belongs to nothing", id);
    }
    std::string stream;
    for (std::uint32_t id : ids) stream += sector(id);
    // The trim drops the unused tail of the last sector; a broken chain may give fewer bytes than
    // the size.
    stream.resize(std::min<std::size_t>(stream.size(), size));
    return stream;
  }

  // Checks the BIFF8 records of the Workbook stream.
  void records(std::string_view s) {
    struct rec {
      std::size_t at;
      std::uint16_t type;
      std::string_view data;
    };
    std::vector<rec> list;
    // Each record is a 4-byte header (type and body length) followed by its body.
    for (std::size_t at = 0; at + 4 <= s.size();) {
      const std::uint16_t type = static_cast<std::uint16_t>(u16(s, at));
      const std::uint32_t length = u16(s, at + 2);
      if (type == 0 && length == 0) break;  // the padding after the last record
      // A record longer than 8224 bytes is reported, and parsing goes on.
      if (length > 8224) problem("record {:#06x} at {} holds {} bytes", type, at, length);
      if (at + 4 + length > s.size()) return problem("record at {} runs past the stream", at);
      list.push_back({at, type, s.substr(at + 4, length)});
      at += 4 + length;
    }
    // The first record must be a BOF with version 0x0600 and type 5 (workbook globals).
    if (list.empty() || list[0].type != 0x0809 || u16(list[0].data, 0) != 0x0600 ||
        u16(list[0].data, 2) != 5) {
      return problem("the stream does not start with a BIFF8 globals BOF");
    }
    std::size_t xfs = 0, sst_unique = 0, sst_total = 0, labels = 0;
    std::vector<std::uint32_t> sheet_offsets;
    // Lets a BOUNDSHEET's stream offset be matched to the record that starts there.
    std::map<std::size_t, std::size_t> index_of;  // record offset → index in list
    for (std::size_t i = 0; i < list.size(); ++i) index_of[list[i].at] = i;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const rec& r = list[i];
      if (r.type == 0x00E0) ++xfs;
      if (r.type == 0x0085) sheet_offsets.push_back(u32(r.data, 0));
      if (r.type == 0x00FC) {
        sst_total = u32(r.data, 0);
        sst_unique = u32(r.data, 4);
        // The SST's counts are the total number of string references and the number of unique
        // strings. shared_strings moves i to the SST's last CONTINUE record, so the loop goes on
        // after it.
        i = shared_strings(list, i, sst_unique);
        if (i + 1 >= list.size() || list[i + 1].type != 0x00FF)
          problem("EXTSST does not follow the SST");
      }
    }
    if (xfs < 16) problem("{} XF records, fewer than 16", xfs);
    for (std::uint32_t offset : sheet_offsets) {
      const auto it = index_of.find(offset);
      // Every BOUNDSHEET offset must land on a BOF of type 0x10, a worksheet.
      if (it == index_of.end() || list[it->second].type != 0x0809 ||
          u16(list[it->second].data, 2) != 0x10) {
        problem("BOUNDSHEET offset {} is no worksheet BOF", offset);
        continue;
      }
      // The sheet: DIMENSIONS, cells, WINDOW2, EOF.
      std::set<std::pair<std::uint32_t, std::uint32_t>> cells;
      std::uint32_t rows = 0, cols = 0, dim_rows = 0, dim_cols = 0;
      bool window2 = false, dimensions = false;
      std::size_t k = it->second + 1;
      // The walk runs from the record after the sheet's BOF up to its EOF (0x000A).
      for (; k < list.size() && list[k].type != 0x000A; ++k) {
        const rec& r = list[k];
        // DIMENSIONS stores one past the last row at byte 4 and one past the last column at byte
        // 10. Cells in rows 0–1 and columns 0–3 must give 2x4.
        if (r.type == 0x0200)
          dimensions = true, dim_rows = u32(r.data, 4), dim_cols = u16(r.data, 10);
        if (r.type == 0x023E) window2 = true;
        // Only the two cell record types are checked; every other record inside the sheet is
        // skipped.
        if (r.type != 0x00FD && r.type != 0x0203) continue;
        const std::uint32_t row = u16(r.data, 0), col = u16(r.data, 2);
        if (!dimensions) problem("a cell before DIMENSIONS");
        if (!cells.emplace(row, col).second) problem("cell ({}, {}) written twice", row, col);
        if (u16(r.data, 4) != 15) problem("cell ({}, {}) does not use the cell XF", row, col);
        // A label's SST index must point at one of the unique strings.
        if (r.type == 0x00FD && u32(r.data, 6) >= sst_unique)
          problem("cell ({}, {}) string index", row, col);
        if (r.type == 0x00FD) ++labels;
        rows = std::max(rows, row + 1);
        cols = std::max(cols, col + 1);
      }
      if (k == list.size()) problem("a worksheet without EOF");
      if (!window2) problem("a worksheet without WINDOW2");
      if (dim_rows != rows || dim_cols != cols) {
        problem("DIMENSIONS {}x{} for cells up to {}x{}", dim_rows, dim_cols, rows, cols);
      }
    }
    // The SST's total must equal the number of label cells over all sheets.
    if (labels != sst_total)
      problem("SST counts {} references, the sheets have {}", sst_total, labels);
  }

  // Reads the SST that starts at list[i] across its CONTINUE records; returns the index of
  // its last record.
  template <typename List>
  std::size_t shared_strings(const List& list, std::size_t i, std::size_t unique) {
    // The first 8 bytes of the SST hold its two counts; the strings start after them.
    std::string_view data = list[i].data.substr(8);
    // Moves to the next record only if it is a CONTINUE; data then becomes that record's whole
    // body.
    const auto next_record = [&]() -> bool {
      if (i + 1 >= list.size() || list[i + 1].type != 0x003C) return false;
      data = list[++i].data;
      return true;
    };
    for (std::size_t n = 0; n < unique; ++n) {
      if (data.empty() && !next_record()) return problem("SST ends after {} strings", n), i;
      if (data.size() < 4) return problem("string {} has its header split", n), i;
      std::size_t units = u16(data, 0);
      // Bit 0 of the option byte says whether each unit takes two bytes or one.
      bool wide = data[2] & 1;
      if (data[2] & 0x0C) problem("string {} has rich text or phonetic flags", n);
      data.remove_prefix(3);
      if (units > 32767) problem("string {} is longer than a cell holds", n);
      while (units > 0) {
        if (data.empty()) {
          if (!next_record()) return problem("string {} runs past the SST", n), i;
          // A string that goes on into a CONTINUE record starts again with an option byte, which
          // may change its width.
          wide = data[0] & 1;  // the option byte of a continued string
          data.remove_prefix(1);
        }
        // Takes as many whole units as remain. With 5 wide units and 7 bytes left, 3 are taken;
        // the single byte left then gives take == 0, a split unit.
        const std::size_t take = std::min(units, data.size() / (wide ? 2 : 1));
        if (take == 0) return problem("a UTF-16 unit of string {} is split", n), i;
        data.remove_prefix(take * (wide ? 2 : 1));
        units -= take;
      }
    }
    // Bytes after the last unique string mean the SST's count is too low.
    if (!data.empty()) problem("{} bytes after the last string of the SST", data.size());
    return i;
  }

  // A view of the caller's bytes, which must stay alive as long as the checker.
  std::string_view file_;
  std::uint32_t sector_count_ = 0;
  std::vector<std::uint32_t> fat_;
  // Maps each sector claimed so far to the name of what claimed it, used in overlap messages.
  std::map<std::uint32_t, const char*> owners_;
  std::vector<std::string> problems_;
};

}  // namespace

// Returns an empty list when the file raised no problem.
std::vector<std::string> xls_structure_problems(std::string_view file) {
  return checker(file).run();
}

}  // namespace molan::testing
