// The configuration record and the names of the configuration files.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

struct ConfigRecord {
  std::string DiskLabel;
  std::string CarriedLine;
  std::int16_t MonitorCode = 0;  // 0 Hercules or CGA, 1 EGA or VGA
  std::int16_t PrinterCode = 0;  // 0 standard ASCII, 1 PostScript laser, 2 ASCII laser
};

inline constexpr const char* kFloppyLabel = "QUILLON 5";
inline constexpr const char* kHardDiskLabel = "QUILLON";
inline constexpr const char* kDiskInfName = "DISK.INF";
inline constexpr const char* kHardDiskInfName = "HARDDISK.INF";
inline constexpr int kConfigFileNumber = 2;
inline constexpr int kConfigRecordLength = 128;

}  // namespace quillon
