#include "screens/config_files.hpp"

#include "screens/program.hpp"

namespace quillon {
namespace {

void OpenConfig(Program& p, const char* name, char mode) {
  p.rt.Open(name, mode, kConfigFileNumber, kConfigRecordLength);
}

void WriteRecord(Program& p, const std::string& label) {
  Runtime& rt = p.rt;
  rt.WriteText(kConfigFileNumber, label);
  rt.WriteLineEnd(kConfigFileNumber);
  rt.WriteText(kConfigFileNumber, p.config.CarriedLine);
  rt.WriteLineEnd(kConfigFileNumber);
  rt.WriteNumber(kConfigFileNumber, p.config.MonitorCode);
  rt.WriteLineEnd(kConfigFileNumber);
  rt.WriteNumber(kConfigFileNumber, p.config.PrinterCode);
  rt.WriteLineEnd(kConfigFileNumber);
  rt.Close(kConfigFileNumber);
}

// Lines 1 and 2 of DISK.INF into the record.
void ReadLabelAndCarriedLine(Program& p) {
  OpenConfig(p, kDiskInfName, 'I');
  p.config.DiskLabel = p.rt.ReadItem(kConfigFileNumber);
  p.config.CarriedLine = p.rt.ReadLine(kConfigFileNumber);
}

}  // namespace

void LoadConfig(Program& p) {
  ReadLabelAndCarriedLine(p);
  // Each field is stored as soon as it is read, so a failure part-way keeps
  // what was read before it.
  p.config.MonitorCode = CInt(p.rt.ReadNumber(kConfigFileNumber));
  p.config.PrinterCode = CInt(p.rt.ReadNumber(kConfigFileNumber));
  p.rt.Close(kConfigFileNumber);
}

void SaveConfig(Program& p) {
  // Under the lock of both files, so that a save of another instance comes
  // wholly before or after this one: DISK.INF and HARDDISK.INF always from
  // one save. A signal that would end the run meanwhile is acted on once
  // the last file is written, also when the save ends in an error (which
  // drops the file it was writing first, and its temporary file with it).
  p.rt.LockSaves({kDiskInfName, kHardDiskInfName});
  try {
    ReadLabelAndCarriedLine(p);
    p.rt.Close(kConfigFileNumber);
    WriteConfigFiles(p);
  } catch (...) {
    p.rt.CloseQuietly(kConfigFileNumber);
    p.rt.UnlockSaves();
    throw;
  }
  p.rt.UnlockSaves();
}

void WriteConfigFiles(Program& p) {
  OpenConfig(p, kDiskInfName, 'O');
  WriteRecord(p, p.config.DiskLabel);
  if (p.config.DiskLabel == kFloppyLabel) {
    OpenConfig(p, kHardDiskInfName, 'O');
    WriteRecord(p, kHardDiskLabel);
  }
}

std::string ReadDiskLabel(Program& p) {
  OpenConfig(p, kDiskInfName, 'I');
  std::string label = p.rt.ReadItem(kConfigFileNumber);
  p.rt.Close(kConfigFileNumber);
  return label;
}

}  // namespace quillon
