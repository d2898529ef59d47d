// File handling below the record sources: path joining, the temporary directory and exclusive temporary
// files, fixed-length record files, line positioning, and a process-wide registry of files removed when
// the process ends. All members are static. Paths use '/' as separator; a '\' is an ordinary character.
// File utilities never raise messages: they store the error in VEKUError and leave raising it
// (severity -2, component 1) to the caller.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <string>

#include "common/string.h"

class VEKUFile {
public:
  //! One registered file: an owned copy of the path and its removal flag.
  struct FileNameReg {
    //! Owned copy of the path (new char[]).
    char* name;
    //! 1: removed also when the process ends on an end signal; 0: removed at normal exit only.
    int flag;
  };

  //! The number of the first line in the line functions.
  static constexpr long ZeroLine = 0;

  // ---- paths and names -------------------------------------------------------------------------

  //! dir, a '/' when dir is not empty and does not end with one, and file, as a new buffer of exactly
  //! the needed size (free with delete[]); null when it cannot be allocated. Null texts count as empty.
  static char* concatPathFileName(const char* dir, const char* file);
  //! The same into the caller's buffer of bufferSize bytes; null (buffer untouched) when it does not fit.
  static char* concatPathFileName(const char* dir, const char* file, char* buffer, size_t bufferSize);
  //! Index at which the last path component starts (a trailing '/' starts none); 0 for null or none.
  static int basenameIndex(const char* path);
  //! Cuts path in place to its directory ("." without one, "/" for the root) and returns it; null for null.
  static char* dirname(char* path);
  //! name followed by ".I" and the task number, inserted before the closing quote of a quoted data-set
  //! name ("//'...'"); a new buffer of strlen(name) + 13 bytes (free with delete[]), null for a null name.
  static char* makeTaskFileName(const char* name, int task);
  //! The same into the caller's buffer of bufferSize bytes; null (buffer untouched) when it does not fit.
  static char* makeTaskFileName(const char* name, int task, char* buffer, size_t bufferSize);
  //! $TMPDIR (when set, not empty and shorter than 1000 bytes) or "/tmp", always ending with '/'.
  static VEKString getTempDirectory();
  //! The process user's own directory in the temporary directory, "vek-<uid>" (no trailing '/'),
  //! created with mode 0700 when missing. usable = 0 when the name is taken by anything but a directory
  //! of this user that no one else may enter or write (another user's directory, a link, a wider mode):
  //! in a shared temporary directory anyone may create a name first.
  static VEKString getPrivateTempDirectory(int& usable);
  //! Creates a new empty file (exclusively, mode 0600) named dir/prefixXXXXXX, in the temporary
  //! directory when dir is null or empty, and returns its name with 15 spare bytes (delete[]); null
  //! with error 2202 (or 2203) stored when it cannot be created.
  static char* newTempDirFileName(const char* dir, const char* prefix);
  //! newTempDirFileName(nullptr, prefix).
  static char* newTempFileName(const char* prefix);
  //! A new file in dir (the temporary directory when dir is null or empty) that no name leads to: it
  //! is made with no name where the file system allows, else exclusively as dir/prefixXXXXXX (mode
  //! 0600) and that name removed at once. It lasts as long as the returned stream (open for reading
  //! and writing, "w+b"), and nothing of it outlives the process, however the process ends. name
  //! receives the file's name (or the directory and prefix for a file made without one) for messages.
  //! Null with error 2202 (or 2203) stored when it cannot be made, name then the directory tried.
  static FILE* newUnnamedTempFile(const char* dir, const char* prefix, std::string& name);
  //! A new file with no name in folder (which ends with '/'), opened with flags (O_WRONLY or O_RDWR
  //! and more) and mode, less the umask: a process killed before it is named leaves nothing. -1 with
  //! errno set when it cannot be made; noUnnamedFiles(errno) tells a file system that has none.
  static int openUnnamed(const std::string& folder, int flags, unsigned mode);
  //! True for the errors of a file system (or kernel) that cannot make a file without a name.
  static bool noUnnamedFiles(int error);
  //! Gives the file of fd, made by openUnnamed, the name path; -1 with errno set (EEXIST when the
  //! name is taken by anything: a link is never followed, nothing is replaced).
  static int nameUnnamed(int fd, const std::string& path);

  // ---- file attributes --------------------------------------------------------------------------

  //! 1 when something (of any kind, a dangling link included) exists at path, else 0.
  static int exists(const char* path);
  //! 1 when path is a directory, 0 otherwise (also when its attributes cannot be read).
  static int isDirectory(const char* path);
  //! 1 when the file can be opened for appending and reading (a missing file is created to test it and
  //! removed again), else 0.
  static int isWritableFile(const char* path);
  //! 1 when path is a directory in which this process may create files, else 0.
  static int isWritableDir(const char* path);
  //! Size in bytes of the file, or -2 when it cannot be opened for reading or its size cannot be read.
  static long getFileSize(const char* path);
  //! Opens a log or trace file for appending without following a symbolic link: a missing file is
  //! created with mode 0600 (created = 1); an existing one must be a regular file owned by this
  //! process's user. Null (errno set) otherwise. Close with fclose.
  static FILE* openAppendLog(const char* path, int& created);
  //! Opens path for writing without following a symbolic link (mode 0600 when created): exclusive,
  //! it must not exist; else an existing file is truncated when it is a regular file of the process's
  //! user with no other hard link. Null (errno set) otherwise. Close with fclose.
  static FILE* openForWriting(const char* path, int exclusive);
  //! Writes nothing on this platform.
  static void showPermissions(const char* path, std::ostream& out);
  //! Writes nothing on this platform.
  static void showAllPermissions(const char* path, std::ostream& out);

  // ---- fixed-record files -----------------------------------------------------------------------

  //! fopen(path, mode); the two sizes are not used. Null with error 2191/2192 on failure.
  static FILE* fopenFixRec(const char* path, const char* mode, long recordLength, long recordCount);
  //! Closes the file: 0, or -2 with error 2193/2194.
  static int fcloseFixRec(FILE* file);
  //! fcloseFixRec(file).
  static int closeFileFixRec(FILE* file);
  //! Flushes the file: 0, or -2 with error 2193/2194.
  static int fflushFixRec(FILE* file);
  //! Rewinds the file: 0, or -2 with error 2195.
  static int rewindFixRec(FILE* file);
  //! Writes count records; the number written (error 2197/2198 when fewer).
  static size_t fwriteFixRecN(const void* data, size_t recordLength, size_t count, FILE* file);
  //! Reads count records; the number read (error 2199/2200 when fewer).
  static size_t freadFixRecN(void* buffer, size_t recordLength, size_t count, FILE* file);
  //! Positions at index * recordLength from origin; fseek's result.
  static int fseekFixRec(FILE* file, long recordLength, long index, int origin);
  //! Positions at a byte offset from origin; fseek's result.
  static int tfseekfixrec(FILE* file, long offset, int origin, long recordLength);
  //! The current byte position.
  static long ftellFixRec(FILE* file);
  //! File size / recordLength, the file left rewound; -1 when the end or the position cannot be reached.
  static long countRecordsFixRec(FILE* file, long recordLength);

  // ---- lines (counted from ZeroLine; a line ends with '\n') ------------------------------------

  //! Reads up to '\n' (not stored) or the end into buffer (max + 1 bytes), terminated; the number of
  //! characters stored, -1 when max were read without reaching the line end or max is not positive.
  static int fscanLine(FILE* file, char* buffer, int max);
  //! The stream up to and including the n-th '\n' (or its end) as a new terminated buffer (delete[]);
  //! null when memory runs out.
  static char* getnewLines(std::istream& stream, long n);
  //! The rest of the stream as a new terminated buffer (delete[]); null when memory runs out.
  static char* getnewUntilEOF(std::istream& stream);
  //! Moves to the start of the line: 0, 1 for a negative line, -2 when the file ends before.
  static int fseekLine(FILE* file, long line);
  //! The number of the line holding the current position (the position is kept).
  static long ftellLine(FILE* file);
  //! fseekLine on an input stream (its state is cleared first).
  static int seekgLine(std::istream& stream, long line);
  //! fseekLine on the reading side of a read-write stream.
  static int seekpLine(std::iostream& stream, long line);
  //! The line number of the read position (the position is kept).
  static long tellgLine(std::istream& stream);
  //! The line number of the write position of a read-write stream (both positions are kept).
  static long tellpLine(std::iostream& stream);

  // ---- registry of files removed at the end of the process ------------------------------------

  //! Registers path for removal at normal exit and on an end signal: 0, 1 for null, -2 out of memory.
  static int atTheEndRemove(const char* path);
  //! Registers path for removal at normal exit only: 0, 1 for null, -2 out of memory.
  static int atNormalExitRemove(const char* path);
  //! atNormalExitRemove(path).
  static int atexitRemove(const char* path);
  //! flag 1: atTheEndRemove(name); otherwise atNormalExitRemove(name).
  static int onTriggerRemove(const char* name, int flag);
  //! Removes the registered files with flag 1 (onSignal != 0) or all of them, last registered first,
  //! unless VEK_DEBUG is set (then only a note goes to the standard error stream).
  static void removeRegisteredFiles(int onSignal);

private:
  static int registerName(const char* path, int flag);
  static void removeOnSignal(int signal);
  static void removeAllAtExit();
  static void removeSignalFilesAtExit();
  static void removeRegistered(int onSignal);

  // Readers in a signal handler see a consistent table: a grown table is published before the count,
  // and superseded tables are kept (never freed) because a handler may still be reading them.
  static std::atomic<FileNameReg*> registeredFileNames;
  static std::atomic<int> nbRegisteredNames;
  static int nbAllocatedNames;
};

class VEKUError {
public:
  //! Stores the number and a copy of each text (null clears it) as the calling thread's last file
  //! error; returns severity.
  static short error(short severity, int number, const char* a1 = nullptr, const char* a2 = nullptr,
                     const char* a3 = nullptr, const char* a4 = nullptr);
  //! The number of the calling thread's last file error (0 none).
  static int errorId();
  //! Its first text, or null.
  static const char* errorArg1();
  //! Its second text, or null.
  static const char* errorArg2();
  //! Its third text, or null.
  static const char* errorArg3();
  //! Its fourth text, or null.
  static const char* errorArg4();
};

class VEKUProcess {
public:
  //! A handler that takes the signal number.
  using SignalHandler = void (*)(int);
  //! A handler or exit function that takes nothing.
  using VoidHandler = void (*)();

  //! Number of signal records (signals 0 to 64).
  static constexpr int nbSignals = 65;
  //! Maximum number of handlers per signal.
  static constexpr int stackMax = 10;

  //! Adds function to the C library's exit list: 0, or -2 when it refuses.
  static int atNormalExit(VoidHandler function);
  //! atNormalExit(function) and atEndSignal(function): 1 on success, else the first negative result.
  static int atTheEnd(VoidHandler function);
  //! Pushes handler on signal's stack: 0, or -2 for a full stack or a signal outside 1 to 64.
  static int atSignal(int signal, SignalHandler handler);
  //! Pushes handler on signal's stack: 0, or -2 for a full stack or a signal outside 1 to 64.
  static int atSignal(int signal, VoidHandler handler);
  //! atSignal for each end signal: 1 when all succeeded, else the first negative result.
  static int atEndSignal(SignalHandler handler);
  //! atSignal for each end signal: 1 when all succeeded, else the first negative result.
  static int atEndSignal(VoidHandler handler);
  //! Fills action with handler, an empty mask and no flags.
  static void defSignalStruct(struct sigaction& action, SignalHandler handler);
  //! The end signals in their order: SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT.
  static const int endSignals[5];

private:
  // One record per signal. The handler reads it, so it holds only plain data written before use.
  struct SigStack {
    struct sigaction previous; // restored before the signal is raised again
    int installed;             // 1 once our handler is in place
    SignalHandler withSignal[stackMax];
    VoidHandler withoutArgs[stackMax];
    std::atomic<int> used;
    volatile sig_atomic_t inHandler;
  };
  static int push(int signal, SignalHandler withSignal, VoidHandler withoutArgs);
  static void handleSignal(int signal);
  static SigStack sigStacks[nbSignals];
};
