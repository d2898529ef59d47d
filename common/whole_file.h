// Whole files read and written at once by the programs: a regular file read entire, and a file
// written by replacing, so that a failed write leaves the old file whole and nothing is written through
// a name the caller did not give.
#pragma once

#include <cstddef>
#include <string>

//! The whole of a regular file into bytes (what it holds beyond the size it had when opened included);
//! false (errno set) when path names no regular file (a directory, a pipe or a device such as /dev/zero
//! could fail, block or never end) or it cannot be read. Throws std::bad_alloc when its bytes do not
//! fit in memory.
bool vekReadRegularFile(const char* path, std::string& bytes);

//! Writes the count pieces (pieces[i] of sizes[i] bytes) as the file path, replacing what is there only
//! once all is written: into a new file in path's folder, made without a name where the file system
//! allows (a process killed while it writes leaves nothing), given a short name of its own once
//! written (exclusively, never through a link nor into a file that exists) and renamed over path. A file replaced
//! keeps its permission bits, and its owner and group as far as this process may give them (else the
//! caller owns the new file); a new one has mode 0666 less the umask. An existing path that is not a
//! regular file (a link, a directory, a pipe, a device) is refused (errno EEXIST), never replaced. 0; -1
//! (errno set) when the new file could not be made or path was refused, -2 when writing or renaming it
//! failed; path is then as it was, and no new file is left. -3 when the new file, once written, is no
//! longer what its name refers to (another user of the folder moved it away and put something else,
//! a link say, under its name): path is as it was, and what is under that name now, not being this
//! call's, is left alone. -4 when that happened between the check and the rename, so that the rename
//! put what was under the name in path's place: path is then not the file written (that file is where
//! the other user moved it), and what path holds, not being this call's, is left alone.
int vekReplaceFile(const char* path, const void* const* pieces, const size_t* sizes, int count);

//! For tests: when set, vekReplaceFile calls it once the new file is written while it has no name yet
//! (not called where the file system cannot make a file without a name).
extern void (*vekReplaceFileBeforeName)();
//! For tests: when set, vekReplaceFile calls it with the new file's name once the file is written and
//! closed, right before it checks the name and renames it over the output.
extern void (*vekReplaceFileBeforeRename)(const char* temporary);
//! For tests: when set, vekReplaceFile calls it with the new file's name once the name is found to be
//! the file written, right before the rename.
extern void (*vekReplaceFileAfterCheck)(const char* temporary);
