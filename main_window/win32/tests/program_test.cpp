// morcelo.exe itself: a program of the window subsystem with its icon, version and manifest,
// started on a given file, and ended by closing its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "layout.h"
#include "test_support.h"
#include "wide_text.h"
#include "win32_api.h"

namespace {

namespace fs = std::filesystem;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;

// The program as Wine sees the build's path (its drive Z: is the root).
fs::path Program() {
  std::string path = MORCELO_EXE;
  // The separators are turned one by one: a build path /b/morcelo.exe becomes Z:\b\morcelo.exe.
  for (char& c : path) {
    c = c == '/' ? '\\' : c;
  }
  return morcelo_test::FromUtf8("Z:" + path);
}

// EnumWindows hands its callback a single LPARAM, so this carries the wanted process in and the
// window out; found stays null when none matches.
struct WindowOf {
  DWORD process;
  HWND found = nullptr;
};

// Both the owning process and the class name must match, so the form of another running copy is
// not taken. Null means the window does not exist yet, which is why the callers ask again in a
// loop.
HWND FormOf(DWORD process) {
  WindowOf search{process};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto& wanted = *reinterpret_cast<WindowOf*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (owner == wanted.process && std::wstring(name) == L"MorceloForm1") {
          wanted.found = window;
          // FALSE ends the enumeration at the first match; EnumWindows then returns FALSE too, so
          // its result tells nothing here.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(Program, IsAWindowsProgramWithItsIconVersionAndManifest) {
  const std::string image = morcelo_test::ReadFile(Program());
  ASSERT_GT(image.size(), 0x200u);
  // The four bytes at 0x3c give the file offset of the PE signature; the size check above keeps
  // this read inside the image.
  std::uint32_t header = 0;
  std::memcpy(&header, image.data() + 0x3c, sizeof header);
  std::uint16_t subsystem = 0;
  // The optional header's Subsystem: 4 bytes of signature, 20 of file header, then 68 bytes in.
  std::memcpy(&subsystem, image.data() + header + 4 + 20 + 68, sizeof subsystem);
  EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  // Mapped as data, the program's resources can be looked up without running any of its code.
  HMODULE module = LoadLibraryExW(Program().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  // A resource has no terminating null, so its length comes from SizeofResource. The string is a
  // copy and does not depend on the module staying loaded.
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
  FreeLibrary(module);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(Program().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // VerQueryValueW gives back a pointer into this buffer, so it must live as long as fixed is
  // read.
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(Program().c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The major number is in the high word and MAKELONG takes the low word first: version 2.3 is
  // 0x00020003.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(MORCELO_VERSION_MINOR, MORCELO_VERSION_MAJOR));
}

// Starts the program with these words after its name; waits until its window is shown.
struct Started {
  PROCESS_INFORMATION process{};
  // Null when the process could not be created or no form appeared in time, so callers check it
  // before using the window.
  HWND form = nullptr;
};
Started Start(const fs::path& program, const std::wstring& sArguments) {
  // The quotes keep a path with spaces, such as one under Program Files, as one word.
  // CreateProcessW may write into the command line, so it needs a modifiable string.
  std::wstring command = L"\"" + program.wstring() + L"\" " + sArguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  Started started;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started.process)) {
    return started;
  }
  // A steady clock keeps the limit right even if the system's time is changed meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!((started.form = FormOf(started.process.dwProcessId)) && IsWindowVisible(started.form)) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return started;
}

// Closes the window; the exit status of the program.
DWORD Close(const Started& started) {
  // Posted, not sent: a send would block until the other process had handled the message, with no
  // limit on the wait.
  PostMessageW(started.form, WM_CLOSE, 0, 0);
  // If the wait runs out, this 1 is returned, so a program that does not end cannot pass for one
  // that ended with 0.
  DWORD status = 1;
  if (WaitForSingleObject(started.process.hProcess, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(started.process.hProcess, &status);
  }
  // Closing the handles releases them without ending the process; a Started must therefore be
  // closed only once.
  CloseHandle(started.process.hThread);
  CloseHandle(started.process.hProcess);
  return status;
}

// The list box belongs to another process; the system copies the text across for standard messages
// such as LB_GETTEXT. An LB_ERR count, -1, gives an empty list.
std::vector<std::wstring> FilesShown(HWND form) {
  HWND files = GetDlgItem(form, win32_window::kFile1);
  std::vector<std::wstring> names;
  const auto count = static_cast<int>(SendMessageW(files, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t name[MAX_PATH] = {};
    SendMessageW(files, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
    names.push_back(name);
  }
  return names;
}

// Two signs tell which folder is open: the marker written to the profile must be listed, and the
// program's own copy must not.
TEST(Program, InstalledItOpensOnTheUsersFolder) {
  wchar_t programFiles[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"ProgramW6432", programFiles, MAX_PATH), 0u);
  wchar_t profile[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
  const fs::path installed = fs::path(programFiles) / L"Morcelo-essai";
  const fs::path marker = fs::path(profile) / L"morcelo-essai-dossier-personnel.txt";
  fs::create_directories(installed);
  // Overwriting lets the test run again when an earlier run left its copy behind.
  fs::copy_file(Program(), installed / L"morcelo.exe", fs::copy_options::overwrite_existing);
  WriteFile(marker, "x");
  const Started started = Start(installed / L"morcelo.exe", L"");
  ASSERT_NE(started.form, nullptr);
  const std::vector<std::wstring> shown = FilesShown(started.form);
  EXPECT_NE(std::find(shown.begin(), shown.end(), marker.filename().wstring()), shown.end());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), L"morcelo.exe"), shown.end());
  // The program must have ended before the removal below, as Windows does not delete an executable
  // that is running.
  EXPECT_EQ(Close(started), 0u);
  // With an error code the removals do not throw, so a failed cleanup does not fail the test.
  std::error_code ec;
  fs::remove_all(installed, ec);
  fs::remove(marker, ec);
}

// The given file sorts between two others, so merely selecting the first or last entry would not
// pass; the spaces in its name test the quoting.
TEST(Program, StartsOnTheGivenFileAndEndsWithItsWindow) {
  ScratchFolder folder;
  WriteFile(folder / "b.txt", "b");
  WriteFile(folder / "photos de vacances.zip", "x");
  WriteFile(folder / "z.txt", "z");
  std::wstring command = L"\"" + Program().wstring() + L"\" \"" +
                         (folder / "photos de vacances.zip").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started));
  HWND form = nullptr;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Shown once it has opened on the file.
  while (!((form = FormOf(started.dwProcessId)) && IsWindowVisible(form)) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(form, nullptr);
  HWND files = GetDlgItem(form, win32_window::kFile1);
  const LRESULT selected = SendMessageW(files, LB_GETCURSEL, 0, 0);
  // LB_ERR here means that no entry is selected.
  ASSERT_NE(selected, LB_ERR);
  wchar_t name[MAX_PATH] = {};
  SendMessageW(files, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
  EXPECT_STREQ(name, L"photos de vacances.zip");

  PostMessageW(form, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(started.hProcess, 30000), WAIT_OBJECT_0);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  EXPECT_EQ(status, 0u);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

}  // namespace
