/* vzl-probe detect FILE...          detected format name and public code per file
 * vzl-probe zipls [--cp N] FILE     entry names in central-directory order, one a line
 * vzl-probe ls ARCHIVE [options]    one line per entry: path, size, CRC (8 hex digits or
 *                                   empty), "D" for a folder or "F", "E" when encrypted
 * vzl-probe x ARCHIVE ENTRY [opts]  the entry's bytes to standard output
 * vzl-probe t ARCHIVE [options]     one line per tested entry: index, result, CRCs
 * vzl-probe xall ARCHIVE DEST [opts] everything below DEST through VZL_ExtractAll; prints
 *                                   "result 0x%08X" (and, with --progress, one line
 *                                   "progress DONE/TOTAL PATH" per progress report) and
 *                                   exits 1 when the result is a failure
 * vzl-probe pack OUTPUT [opts] IN... an archive written through the builder (vzl_pack.c)
 * options: --password P, --open path|memory|stream (how the archive is opened),
 *          --extract buffer|stream (x: through VZL_ExtractItemToBuffer, the default, or
 *          VZL_ExtractItemToStream writing each piece to standard output as it comes)
 *
 * Names and paths cross the library as wide text; bytes of a path that are not
 * valid UTF-8 travel as U+DC80..U+DCFF, the convention the library reads back. */
#define _FILE_OFFSET_BITS 64
/* ReadWholeFile and StreamRead need fseeko and a 64-bit off_t for large archives. These macros
   provide them, but only when they stand above the first system header. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "probe_text.h"
#include "vzl_pack.h"
#include "vrellzip.h"

/* Takes the code from the library's own error state, whereas PrintExtractionError is given the
   result of the call. Use it directly after the call that failed. */
static void PrintLastError(const char* what) {
  fprintf(stderr, "vzl-probe: %s: 0x%08X ", what, (unsigned)VZL_GetLastError());
  PutUtf8(VZL_GetLastErrorMessage(), stderr, 1);
}

/* Needs no library handle. The name is printed with its original bytes, and whatever code the
   detection returns is printed as a normal line, so only running out of memory changes the exit
   status, to 2. */
static int Detect(int count, char** files) {
  for (int i = 0; i < count; ++i) {
    wchar_t* path = WideFromBytes(files[i]);
    if (!path) return 2;
    int32_t code = VZL_DetectFormatFromPath(path);
    printf("%s\t", files[i]);
    PutUtf8(VZL_FormatToString(code), stdout, 0);
    printf("\t%d\n", (int)code);
    free(path);
  }
  return 0;
}

static int ZipList(const char* file, int32_t codePage) {
  VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  if (!lib) {
    PrintLastError("VZL_CreateLib");
    return 1;
  }
  VZL_SetDefaultCodepage(lib, codePage);
  wchar_t* path = WideFromBytes(file);
  VZL_Archive_t* archive = NULL;
  int rc = 0;
  /* The test for a NULL path comes first, so a failed conversion never reaches the open call. */
  if (!path || VZL_OpenArchiveW(lib, path, NULL, &archive) != VZL_S_OK) {
    PrintLastError(file);
    rc = 1;
  } else {
    /* Static because stdout goes on using the buffer after this function returns. setvbuf must
       also come before any other output on the stream, which holds here as nothing has been
       printed yet. */
    static char out[1 << 20];
    setvbuf(stdout, out, _IOFBF, sizeof out);
    uint32_t n = VZL_ArchiveGetItemCount(archive);
    for (uint32_t i = 0; i < n; ++i) {
      VZL_ItemInfo info;
      /* Cleared and given its size again for each entry, so no field of the previous entry can
         carry over. */
      memset(&info, 0, sizeof info);
      info.struct_size = sizeof info;
      if (VZL_ArchiveGetItem(archive, i, &info) != VZL_S_OK) {
        PrintLastError("VZL_ArchiveGetItem");
        rc = 1;
        /* Leaves the loop instead of returning, so the names listed so far are flushed and the
           archive and library are still released. */
        break;
      }
      PutUtf8(info.path, stdout, 1);
    }
    fflush(stdout);
    VZL_ArchiveClose(archive);
  }
  free(path);
  VZL_ReleaseLib(lib);
  return rc;
}


/* The strings point into argv and are not owned; NULL means the argument was not given. The second
   positional argument lands in entry, and main also sets dest to it for xall. */
typedef struct {
  const char* archive;
  const char* entry;
  const char* password;
  const char* open;
  const char* extract;
  const char* dest;
  int progress;
} Request;

typedef struct {
  FILE* f;
} StreamSource;

/* A read at a given position, independent of earlier reads. A short count is not an error: in a
   100-byte file, offset 90 with capacity 64 sets got to 10, and offset 100 sets it to 0, both
   returning 0. On a failed seek or read, got is left untouched. */
static int32_t StreamRead(void* user, uint64_t offset, void* buffer, uint64_t capacity, uint64_t* got) {
  StreamSource* s = (StreamSource*)user;
  if (fseeko(s->f, (off_t)offset, SEEK_SET) != 0) return 5;
  size_t n = fread(buffer, 1, (size_t)capacity, s->f);
  if (n == 0 && ferror(s->f)) return 5;
  *got = n;
  return 0;
}

/* The file opened in OpenRequested is closed here and nowhere else, so closing it depends on the
   library calling this through ops.close. */
static void StreamClose(void* user) {
  StreamSource* s = (StreamSource*)user;
  fclose(s->f);
  s->f = NULL;
}

static unsigned char* ReadWholeFile(const char* name, uint64_t* size) {
  FILE* f = fopen(name, "rb");
  if (!f) return NULL;
  fseeko(f, 0, SEEK_END);
  off_t n = ftello(f);
  fseeko(f, 0, SEEK_SET);
  /* An empty file gets a block of one byte, so that NULL can only mean failure to the caller. */
  unsigned char* data = malloc(n > 0 ? (size_t)n : 1);
  if (data && n > 0 && fread(data, 1, (size_t)n, f) != (size_t)n) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = (uint64_t)n;
  return data;
}

/* Opens the archive in the way --open asks for; a value other than "memory" or "stream", or none,
   opens it by path. It returns NULL after printing the reason, and the caller closes what it gets.
   The wide password is freed on each way out. */
static VZL_Archive_t* OpenRequested(VZL_Lib_t* lib, const Request* r) {
  VZL_Archive_t* archive = NULL;
  wchar_t* password = r->password ? WideFromBytes(r->password) : NULL;
  int32_t rc;
  if (r->open && strcmp(r->open, "memory") == 0) {
    uint64_t size = 0;
    unsigned char* data = ReadWholeFile(r->archive, &size);
    if (!data) {
      fprintf(stderr, "vzl-probe: %s: cannot read\n", r->archive);
      free(password);
      return NULL;
    }
    rc = VZL_OpenArchiveMemory(lib, data, size, password, &archive);
    /* Freed before any entry is read, so later calls on the archive must not depend on this block. */
    free(data);
  } else if (r->open && strcmp(r->open, "stream") == 0) {
    /* Static because the callbacks receive its address long after this function has returned. It
       also means that only one stream archive can be open at a time. */
    static StreamSource source;
    source.f = fopen(r->archive, "rb");
    if (!source.f) {
      fprintf(stderr, "vzl-probe: %s: cannot read\n", r->archive);
      free(password);
      return NULL;
    }
    VZL_InputStreamOps ops;
    memset(&ops, 0, sizeof ops);
    ops.struct_size = sizeof ops;
    ops.read = StreamRead;
    ops.close = StreamClose;
    ops.user = &source;
    rc = VZL_OpenArchiveStream(lib, &ops, password, &archive);
  } else {
    wchar_t* path = WideFromBytes(r->archive);
    /* A failed conversion gets an error code of its own, so it takes the same failure branch as a
       failed open. */
    rc = path ? VZL_OpenArchiveW(lib, path, password, &archive) : VZL_E_OUTOFMEMORY;
    free(path);
  }
  free(password);
  if (rc != VZL_S_OK) {
    PrintLastError(r->archive);
    return NULL;
  }
  return archive;
}

static int ListArchive(VZL_Archive_t* archive) {
  /* The stream keeps this buffer until the program ends, so it cannot be a local on the stack. */
  static char out[1 << 20];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  uint32_t n = VZL_ArchiveGetItemCount(archive);
  for (uint32_t i = 0; i < n; ++i) {
    VZL_ItemInfo info;
    memset(&info, 0, sizeof info);
    info.struct_size = sizeof info;
    if (VZL_ArchiveGetItem(archive, i, &info) != VZL_S_OK) {
      PrintLastError("VZL_ArchiveGetItem");
      return 1;
    }
    PutUtf8(info.path, stdout, 0);
    printf("\t%llu\t", (unsigned long long)info.size);
    /* A CRC of zero leaves the field empty, but both tabs are still written, so the flags stay in
       the fourth column. */
    if (info.crc32) printf("%08X", (unsigned)info.crc32);
    printf("\t%s%s\n", (info.flags & VZL_ITEM_DIRECTORY) ? "D" : "F", (info.flags & VZL_ITEM_ENCRYPTED) ? "E" : "");
  }
  fflush(stdout);
  return 0;
}

static int32_t WriteToStdout(void* user, const void* data, uint64_t size) {
  (void)user;
  /* A short write returns a non-zero code to the library, so a full disk or closed pipe does not
     pass for success. A piece of size 0 counts as written. */
  return fwrite(data, 1, (size_t)size, stdout) == (size_t)size ? 0 : 5;
}

static void PrintExtractionError(int32_t rc) {
  fprintf(stderr, "vzl-probe: extraction failed: 0x%08X ", (unsigned)rc);
  PutUtf8(VZL_GetLastErrorMessage(), stderr, 1);
}

static int ExtractEntry(VZL_Archive_t* archive, const char* entry, const char* how) {
  wchar_t* name = WideFromBytes(entry);
  /* All bits set is the index for "not found"; a failed name conversion uses the same value and so
     gives the same message. */
  uint32_t index = name ? VZL_ArchiveFindByName(archive, name, 1) : 0xFFFFFFFFu;
  free(name);
  if (index == 0xFFFFFFFFu) {
    fprintf(stderr, "vzl-probe: %s: no such entry\n", entry);
    return 1;
  }
  if (how && strcmp(how, "stream") == 0) {
    int32_t rc = VZL_ExtractItemToStream(archive, index, WriteToStdout, NULL);
    /* Flushed before the result is looked at, so pieces written ahead of an error still reach the
       output before the message. */
    fflush(stdout);
    if (rc != VZL_S_OK) {
      PrintExtractionError(rc);
      return 1;
    }
    return 0;
  }
  uint64_t size = 0;
  /* With no buffer and capacity 0 this call only asks for the size, which is the first guess for
     the loop below. */
  if (VZL_ExtractItemToBuffer(archive, index, NULL, 0, &size) != VZL_S_OK) {
    PrintLastError("VZL_ExtractItemToBuffer");
    return 1;
  }
  /* Each retry takes the length reported by the failed call: if 100 bytes were announced but 250
     are needed, the first attempt sets got to 250 and the second allocates that. After four
     attempts the function gives up with 1. */
  for (int attempt = 0; attempt < 4; ++attempt) {
    unsigned char* buffer = malloc(size ? (size_t)size : 1);
    if (!buffer) {
      fprintf(stderr, "vzl-probe: no memory for %llu bytes\n", (unsigned long long)size);
      return 1;
    }
    uint64_t got = 0;
    /* An empty entry is passed a real block with capacity 1, which keeps this call distinct from
       the size query above. */
    int32_t rc = VZL_ExtractItemToBuffer(archive, index, buffer, size ? size : 1, &got);
    if (rc == VZL_E_INSUFFICIENT_BUFFER) {
      free(buffer);
      size = got;  /* the listing was short: retry with the real length */
      continue;
    }
    if (rc != VZL_S_OK) {
      free(buffer);
      PrintExtractionError(rc);
      return 1;
    }
    fwrite(buffer, 1, (size_t)got, stdout);
    free(buffer);
    fflush(stdout);
    return 0;
  }
  return 1;
}

static int32_t PrintProgress(void* user, const VZL_Progress* p) {
  (void)user;
  /* One line in one call: workers may report at once. */
  unsigned char path[4096];
  size_t n = 0;
  /* A path of up to 1023 characters needs at most 4092 bytes and fits. A longer one is left out,
     and the line still shows the counts. EncodeUtf8 adds no terminator, hence the explicit length
     in the printf. */
  if (p->current_path && wcslen(p->current_path) < sizeof path / 4) n = EncodeUtf8(p->current_path, path);
  printf("progress %llu/%llu %.*s\n", (unsigned long long)p->done, (unsigned long long)p->total, (int)n,
         (const char*)path);
  return 0;
}

static int ExtractEverything(VZL_Archive_t* archive, const Request* r) {
  if (r->progress) VZL_ArchiveSetProgressCallback(archive, PrintProgress, NULL);
  wchar_t* dest = WideFromBytes(r->dest);
  int32_t rc = dest ? VZL_ExtractAll(archive, dest) : VZL_E_OUTOFMEMORY;
  free(dest);
  /* The result line goes to standard output on success and failure alike, and is flushed before
     the details go to standard error. */
  printf("result 0x%08X\n", (unsigned)rc);
  fflush(stdout);
  if (rc != VZL_S_OK) {
    PrintExtractionError(rc);
    return 1;
  }
  return 0;
}

static void PrintTest(void* user, const VZL_TestResult* r) {
  (void)user;
  /* Only reports. The exit status of "t" comes from the return value of VZL_TestArchive, not from
     these lines. */
  printf("%u\t0x%08X\t%08X\t%08X\n", r->index, (unsigned)r->result, r->expected_crc, r->actual_crc);
}

/* Sets up the library, opens the archive once and hands it to the function for the command.
   Library settings are made before the open, and the archive is closed before the library is
   released. */
static int RunArchiveCommand(const char* command, const Request* r) {
  VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  if (!lib) {
    PrintLastError("VZL_CreateLib");
    return 1;
  }
  VZL_SetDefaultCodepage(lib, -1);
  /* An optional override of the 7z library path through the environment; when the variable is not
     set, the library keeps its own choice. */
  const char* dll = getenv("VZL_PROBE_7Z");
  if (dll) {
    wchar_t* w = WideFromBytes(dll);
    VZL_SetSevenZipDllPath(lib, w);
    free(w);
  }
  /* Stays 1 when the open fails, and OpenRequested has already printed why. */
  int rc = 1;
  VZL_Archive_t* archive = OpenRequested(lib, r);
  if (archive) {
    if (strcmp(command, "ls") == 0) {
      rc = ListArchive(archive);
    } else if (strcmp(command, "x") == 0) {
      rc = ExtractEntry(archive, r->entry, r->extract);
    } else if (strcmp(command, "xall") == 0) {
      rc = ExtractEverything(archive, r);
    } else {
      /* Only "t" gets here, because main lets no other command names through. A new command needs
         its own branch above and a place in main's test. */
      rc = VZL_TestArchive(archive, PrintTest, NULL) == VZL_S_OK ? 0 : 1;
      fflush(stdout);
    }
    VZL_ArchiveClose(archive);
  }
  VZL_ReleaseLib(lib);
  return rc;
}

static int Usage(void) {
  fprintf(stderr,
          "usage: vzl-probe detect FILE...\n       vzl-probe zipls [--cp N] FILE\n"
          "       vzl-probe ls|t ARCHIVE [--password P] [--open path|memory|stream]\n"
          "       vzl-probe x ARCHIVE ENTRY [--password P] [--open path|memory|stream]"
          " [--extract buffer|stream]\n"
          "       vzl-probe xall ARCHIVE DEST [--password P] [--open path|memory|stream] [--progress]\n"
          "       vzl-probe pack OUTPUT [options] INPUT...   (vzl-probe pack lists its options)\n");
  return 2;
}

int main(int argc, char** argv) {
  /* Checked before the argument count so that "vzl-probe pack" alone reaches Pack with argc 0 and
     prints the pack options instead of the general usage. */
  if (argc >= 2 && strcmp(argv[1], "pack") == 0) return Pack(argc - 2, argv + 2);
  if (argc < 3) return Usage();
  if (strcmp(argv[1], "detect") == 0) return Detect(argc - 2, argv + 2);
  if (strcmp(argv[1], "zipls") == 0) {
    int32_t codePage = -1;
    int at = 2;
    /* With --cp there are exactly five arguments and the file is at index 4; without it the file
       is at index 2 of three. The check that "at" is the last index refuses everything else. */
    if (argc == 5 && strcmp(argv[2], "--cp") == 0) {
      codePage = (int32_t)strtol(argv[3], NULL, 10);
      at = 4;
    }
    if (at != argc - 1) return Usage();
    return ZipList(argv[at], codePage);
  }
  if (!strcmp(argv[1], "ls") || !strcmp(argv[1], "x") || !strcmp(argv[1], "t") || !strcmp(argv[1], "xall")) {
    Request r;
    memset(&r, 0, sizeof r);
    int positional = 0;
    /* Options may stand before, between or after the positional arguments, as only what matches no
       option counts as positional. */
    for (int i = 2; i < argc; ++i) {
      if (!strcmp(argv[i], "--password") && i + 1 < argc) {
        r.password = argv[++i];
      } else if (!strcmp(argv[i], "--open") && i + 1 < argc) {
        r.open = argv[++i];
      } else if (!strcmp(argv[i], "--extract") && i + 1 < argc) {
        r.extract = argv[++i];
      } else if (!strcmp(argv[i], "--progress")) {
        r.progress = 1;
      } else if (positional == 0) {
        r.archive = argv[i], positional++;
      } else if (positional == 1) {
        r.entry = argv[i], positional++;
      } else {
        return Usage();
      }
    }
    const int wantsSecond = !strcmp(argv[1], "x") || !strcmp(argv[1], "xall");
    /* x and xall need a second positional argument, while ls and t must not have one; a mismatch
       either way is a usage error. */
    if (!r.archive || wantsSecond != (r.entry != NULL)) return Usage();
    if (!strcmp(argv[1], "xall")) r.dest = r.entry;
    return RunArchiveCommand(argv[1], &r);
  }
  return Usage();
}
