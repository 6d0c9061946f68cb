#include "files/cfb_writer.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "files/little_endian.h"

namespace molan {
namespace {

using little_endian::store16;
using little_endian::store32;

constexpr std::size_t sector_size = 512;
constexpr std::size_t ids_per_sector = sector_size / 4;
constexpr std::size_t header_difat_slots = 109;
constexpr std::uint32_t difat_sector_mark = 0xFFFFFFFC;
constexpr std::uint32_t fat_sector_mark = 0xFFFFFFFD;
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t free_sector = 0xFFFFFFFF;
constexpr std::uint32_t no_stream = 0xFFFFFFFF;

std::size_t sectors_for(std::size_t bytes) { return (bytes + sector_size - 1) / sector_size; }

// One 128-byte directory entry.
void put_entry(std::string& out, std::size_t at, std::u16string_view name, std::uint8_t type,
               std::uint32_t child, std::uint32_t start, std::uint32_t size) {
  for (std::size_t i = 0; i < name.size(); ++i) store16(out, at + 2 * i, name[i]);
  store16(out, at + 64, static_cast<std::uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
  out[at + 66] = static_cast<char>(type);
  out[at + 67] = 1;  // black
  store32(out, at + 68, no_stream);
  store32(out, at + 72, no_stream);
  store32(out, at + 76, child);
  store32(out, at + 116, start);
  store32(out, at + 120, size);
}

}  // namespace

std::string compound_file(std::string_view workbook) {
  if (workbook.size() < 4096) throw std::logic_error("a Workbook stream below 4096 bytes");
  if (workbook.size() > UINT32_MAX) throw std::length_error("a Workbook stream over 4 GB");

  // The FAT maps every sector, its own and the DIFAT's included, so their counts depend on
  // each other: grow them until they cover everything.
  const std::size_t stream_sectors = sectors_for(workbook.size());
  const std::size_t data_sectors = stream_sectors + 1;  // and one directory sector
  std::size_t fat_sectors = 1, difat_sectors = 0;
  for (;;) {
    const std::size_t total = data_sectors + fat_sectors + difat_sectors;
    const std::size_t fat_needed = (total + ids_per_sector - 1) / ids_per_sector;
    const std::size_t difat_needed =
        fat_needed <= header_difat_slots
            ? 0
            : (fat_needed - header_difat_slots + ids_per_sector - 2) / (ids_per_sector - 1);
    if (fat_needed == fat_sectors && difat_needed == difat_sectors) break;
    fat_sectors = std::max(fat_sectors, fat_needed);
    difat_sectors = std::max(difat_sectors, difat_needed);
  }

  // Sectors in order: FAT, DIFAT, the stream, the directory.
  const std::size_t first_difat = fat_sectors;
  const std::size_t first_stream = first_difat + difat_sectors;
  const std::size_t directory = first_stream + stream_sectors;
  const std::size_t total = directory + 1;
  std::string file((1 + total) * sector_size, '\0');
  const auto sector_at = [](std::size_t sector) { return (1 + sector) * sector_size; };

  // Header.
  const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  file.replace(0, 8, signature, 8);
  store16(file, 24, 0x003E);  // minor version
  store16(file, 26, 0x0003);  // major version
  store16(file, 28, 0xFFFE);  // little-endian
  store16(file, 30, 9);       // 512-byte sectors
  store16(file, 32, 6);       // 64-byte mini sectors
  store32(file, 44, static_cast<std::uint32_t>(fat_sectors));
  store32(file, 48, static_cast<std::uint32_t>(directory));
  store32(file, 56, 4096);          // mini stream cutoff
  store32(file, 60, end_of_chain);  // no mini FAT
  store32(file, 68, difat_sectors ? static_cast<std::uint32_t>(first_difat) : end_of_chain);
  store32(file, 72, static_cast<std::uint32_t>(difat_sectors));
  for (std::size_t i = 0; i < header_difat_slots; ++i) {
    store32(file, 76 + 4 * i, i < fat_sectors ? static_cast<std::uint32_t>(i) : free_sector);
  }

  // DIFAT sectors: the FAT sectors after the first 109, 127 a sector, then the next one.
  for (std::size_t d = 0; d < difat_sectors; ++d) {
    const std::size_t at = sector_at(first_difat + d);
    for (std::size_t slot = 0; slot < ids_per_sector - 1; ++slot) {
      const std::size_t fat = header_difat_slots + d * (ids_per_sector - 1) + slot;
      store32(file, at + 4 * slot,
              fat < fat_sectors ? static_cast<std::uint32_t>(fat) : free_sector);
    }
    store32(file, at + sector_size - 4,
            d + 1 < difat_sectors ? static_cast<std::uint32_t>(first_difat + d + 1) : end_of_chain);
  }

  // FAT: every entry past the last sector is free.
  for (std::size_t sector = 0; sector < fat_sectors * ids_per_sector; ++sector) {
    std::uint32_t next = free_sector;
    if (sector < first_difat) {
      next = fat_sector_mark;
    } else if (sector < first_stream) {
      next = difat_sector_mark;
    } else if (sector < directory) {
      next = sector + 1 < directory ? static_cast<std::uint32_t>(sector + 1) : end_of_chain;
    } else if (sector == directory) {
      next = end_of_chain;
    }
    store32(file, sector_at(sector / ids_per_sector) + 4 * (sector % ids_per_sector), next);
  }

  file.replace(sector_at(first_stream), workbook.size(), workbook);

  // Directory: the root (with Excel's class id) and the Workbook stream; the other two
  // entries of the sector stay empty.
  const std::size_t dir = sector_at(directory);
  put_entry(file, dir, u"Root Entry", 5, 1, end_of_chain, 0);
  const char excel_sheet_8[] = "\x20\x08\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";
  file.replace(dir + 80, 16, excel_sheet_8, 16);
  put_entry(file, dir + 128, u"Workbook", 2, no_stream, static_cast<std::uint32_t>(first_stream),
            static_cast<std::uint32_t>(workbook.size()));
  for (std::size_t e = 2; e < 4; ++e) {
    const std::size_t at = dir + 128 * e;
    store32(file, at + 68, no_stream);
    store32(file, at + 72, no_stream);
    store32(file, at + 76, no_stream);
  }
  return file;
}

}  // namespace molan
