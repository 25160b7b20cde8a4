// The out-of-core files of the sparse LU engine, by the names the engine
// itself gives them. The engine makes each file with mkstemp() from the
// template "<folder>/<prefix>_mumps_<process rank>_XXXXXX", so each name is
// unique, random and known only to the process that made it; it removes the
// files at its end with remove(). Other runs may use the same folder and
// prefix at the same time, so the folder is never scanned: the names are
// taken as the engine makes them (this file defines mkstemp() for the
// program, which takes the engine library's calls, and forwards each to the
// C library's mkostemp()).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// One file the engine made: its name as given, and the file it named then.
struct OocFile {
  std::string name;
  dev_t device;
  ino_t inode;
};

// From start to stop, every file made through mkstemp() in the process is
// recorded; stop returns them in the order they were made. Only the engine
// makes files that way while it works.
void start_recording_ooc_files();
std::vector<OocFile> stop_recording_ooc_files();

// A file held under a second name in its folder while the engine ends.
struct HeldOocFile {
  std::string name;
  std::string second_name;
};

// Keeping the files when the engine ends (keep-file 0): before the end, each
// file that still stands under its name as the engine made it gets a second
// name; after the end has removed the first names, restore_ooc_files gives
// each file its own name back. If the end fails, drop_held_ooc_files removes
// the second names again.
std::vector<HeldOocFile> hold_ooc_files(const std::vector<OocFile>& files);
void restore_ooc_files(const std::vector<HeldOocFile>& held);
void drop_held_ooc_files(const std::vector<HeldOocFile>& held);
