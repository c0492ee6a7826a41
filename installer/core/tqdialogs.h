// The system dialogs of the core library, on Qt: colour, open and save file,
// folder. Each runs modally over owner (the active window when none is
// given) and needs a QApplication; without one it returns its cancel answer.
// GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace tq {

// initial is a Windows colour value (red in the low byte). Returns the
// choice as opaque ARGB (0xFFRRGGBB); initial unchanged when cancelled. The
// 16 custom colours stay for the whole process.
std::uint32_t PickColor(QWidget *owner, std::uint32_t initial);

// Filters in Qt's form, "名称 (*.ext *.ext2)" entries joined by ";;"; an
// empty filter is "所有文件 (*)". The chosen path, or empty when cancelled.
std::wstring OpenFileDialog(const std::wstring &filter = std::wstring(), const std::wstring &title = std::wstring(),
                            const std::wstring &initialFolder = std::wstring());
// Asks before overwriting; a name without extension gets ".aep".
std::wstring SaveFileDialog(const std::wstring &initialName = std::wstring(),
                            const std::wstring &filter = std::wstring(), const std::wstring &title = std::wstring(),
                            const std::wstring &initialFolder = std::wstring());
// Starts in "Missions/" below the current folder.
std::wstring OpenMissionFile(QWidget *owner, const std::wstring &initialName, const std::wstring &filter);
// Several files: the folder first, then each file name; one file: its path;
// cancelled: nothing.
std::vector<std::wstring> OpenMissionFiles(QWidget *owner, const std::wstring &initialName, const std::wstring &filter);

// The folder chooser titled "从下面选文件夹目录:", starting at path; true
// with the choice written back to path, false when cancelled.
bool BrowseForFolderTitled(std::wstring &path);

} // namespace tq
