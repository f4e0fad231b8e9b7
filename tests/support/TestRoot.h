#pragma once

#include <filesystem>
#include <string>

// Each test process runs on a machine of its own: a fresh temporary
// PLATFORM_ROOT and XDG folders (and HOME) below one temporary folder, made
// before any test runs and removed after (unless KEEP_TEST_ROOT is set).
namespace testsupport {

// What every test program needs of its environment, whatever shell or build
// folder runs it: the German zone the cost clock is written for, a locale
// without decimal commas, and windows off screen unless the runner chose a
// platform. Called first by every main, before Qt or the clock is touched.
void SetTestProcessEnvironment();

std::filesystem::path TestRoot();       // the temporary folder holding all of it
std::filesystem::path PlatformRoot();   // $PLATFORM_ROOT of this process

// Makes a fresh, empty machine for one test and points the environment at it.
// Returns the new root folder.
std::filesystem::path FreshMachine(const std::string& name);

// Writes a whole file (parents created).
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& file);

}  // namespace testsupport
