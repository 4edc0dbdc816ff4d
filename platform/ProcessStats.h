#pragma once
#include <QStringList>
#include <QtGlobal>

// What a measurement needs from the system: the process's peak memory (and its finished
// children's), and the raw cost of reading files the way `cat` does.
// Windows: GetProcessMemoryInfo (PeakWorkingSetSize), no children's peak (0), and
// ReadFile/WriteFile into the "NUL" device.
namespace wertal::platform {

// The most memory this process has held in RAM so far, in KiB; 0 when unknown.
long peakMemoryKb();
// The largest peak of the child processes this process has waited for, in KiB; 0 when unknown.
long finishedChildrenPeakMemoryKb();

// Reads the files through one 128 KiB buffer and writes them to the null device, with plain
// system calls; the bytes written, or -1 when a file cannot be opened.
qint64 copyToNullDevice(const QStringList& files);

}  // namespace wertal::platform
