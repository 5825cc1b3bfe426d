/* vzl-probe pack OUTPUT [options] INPUT...: writes an archive through the builder
 * family of the public header. Prints "progress DONE TOTAL ITEMDONE ITEMTOTAL PATH"
 * per report (with --progress), "log LEVEL MSG" per library log line, then
 * "pack result=0x%08X" and, on failure, "error MSG". Exit 0 written, 1 failed, 2 usage. */
#define _FILE_OFFSET_BITS 64
/* Feature macros take effect only when they are defined before the first system header, so both
   stay above the includes. */
#define _POSIX_C_SOURCE 200809L
#include "vzl_pack.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "probe_text.h"
#include "vrellzip.h"

static int PackUsage(void) {
  fprintf(stderr,
          "usage: vzl-probe pack OUTPUT [options] INPUT...\n"
          "  --format NAME|CODE     zip 7z tar gz bz2 xz zstd wim vip tgz tbz2 txz tzst, or a public code (default zip)\n"
          "  --level N              0 1 3 5 7 9\n"
          "  --encrypt none|zipcrypto|aes128|aes192|aes256\n"
          "  --password P\n"
          "  --split BYTES          volume size (0: one file)\n"
          "  --threads N\n"
          "  --zip-method N         0 deflate, 1 deflate64, 2 lzma, 3 bzip2, 4 ppmd\n"
          "  --solid N BLOCK        solid flag and block size in bytes\n"
          "  --encrypt-header\n"
          "  --dir PATH             a folder with everything below it\n"
          "  --dir-flat PATH        a folder without walking it\n"
          "  --as ARCHIVEPATH SRC   a file under another path inside the archive\n"
          "  --buffer ARCHIVEPATH FILE   the file's bytes added from memory\n"
          "  --progress             print every progress report\n"
          "  --cancel-after N       stop the build at the Nth progress report\n");
  return 2;
}

/* Shared between Pack, which fills in the options, and OnProgress, which counts. A cancelAfter of
   0 means the build is not cancelled. */
typedef struct {
  int print;
  long cancelAfter;
  long calls;
} ProgressState;

static int32_t OnProgress(void* user, const VZL_Progress* p) {
  ProgressState* s = (ProgressState*)user;
  s->calls++;
  if (s->print) {
    printf("progress %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " ", p->done, p->total, p->item_done, p->item_total);
    PutUtf8(p->current_path ? p->current_path : L"", stdout, 1);
  }
  /* The count goes up whether or not reports are printed. With --cancel-after 3 the first two
     reports return 0, and the third and later ones return 1. */
  return s->cancelAfter > 0 && s->calls >= s->cancelAfter ? 1 : 0;
}

static void OnLog(void* user, int32_t level, const wchar_t* message) {
  (void)user;
  printf("log %d ", (int)level);
  PutUtf8(message, stdout, 1);
}

static int32_t FormatCode(const char* s) {
  static const struct {
    const char* name;
    int32_t code;
  } names[] = {{"zip", VZL_FORMAT_ZIP}, {"7z", VZL_FORMAT_7Z},   {"tar", VZL_FORMAT_TAR}, {"gz", VZL_FORMAT_GZ},
               {"bz2", VZL_FORMAT_BZ2}, {"xz", VZL_FORMAT_XZ},   {"zstd", VZL_FORMAT_ZSTD}, {"wim", VZL_FORMAT_WIM},
               {"vip", VZL_FORMAT_VIP}, {"tgz", VZL_FORMAT_TGZ}, {"tbz2", VZL_FORMAT_TBZ2}, {"txz", VZL_FORMAT_TXZ},
               {"tzst", VZL_FORMAT_TZST}};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (!strcmp(s, names[i].name)) return names[i].code;
  /* Anything that is not a known name must be a decimal number to its last character: "12" gives
     12, while "12x" stops at the x and gives -1, which Pack treats as a usage error. */
  char* end = NULL;
  long v = strtol(s, &end, 10);
  return end && *end == 0 && end != s ? (int32_t)v : -1;
}

static int32_t EncryptionCode(const char* s) {
  /* The position in this table is handed to the library as the encryption code, so the order
     matters: "aes128" gives 2. The loop bound below must follow the number of names. */
  static const char* names[] = {"none", "zipcrypto", "aes128", "aes192", "aes256"};
  for (int i = 0; i < 5; ++i)
    if (!strcmp(s, names[i])) return i;
  return -1;
}

static unsigned char* ReadFileBytes(const char* name, uint64_t* size) {
  FILE* f = fopen(name, "rb");
  if (!f) return NULL;
  unsigned char* data = NULL;
  size_t n = 0, cap = 0;
  for (;;) {
    /* The buffer doubles when full (65536, 131072, ...). Because it is allocated before the first
       read, an empty file still returns a block with size 0, and NULL is left to mean failure. */
    if (n == cap) {
      cap = cap ? cap * 2 : 65536;
      unsigned char* grown = realloc(data, cap);
      if (!grown) {
        free(data);
        fclose(f);
        return NULL;
      }
      data = grown;
    }
    size_t got = fread(data + n, 1, cap - n, f);
    if (got == 0) break;
    n += got;
  }
  fclose(f);
  *size = n;
  return data;
}

/* One add step; the failing call's code, or 0. */
static int32_t Check(int32_t rc, const char* what) {
  if (rc != 0) {
    fprintf(stderr, "vzl-probe: %s: 0x%08X ", what, (unsigned)rc);
    PutUtf8(VZL_GetLastErrorMessage(), stderr, 1);
  }
  /* The code is passed through unchanged, so the option loop in Pack can store it and stop at the
     first failing step. */
  return rc;
}

/* Runs in two passes over the arguments: the first finds the format, the second applies settings
   and adds inputs in command-line order. Encryption and the progress callback are set after that,
   then the commit writes the archive. A non-zero rc skips the remaining steps but still reaches
   the result line and the releases. */
int Pack(int argc, char** argv) {
  if (argc < 1) return PackUsage();
  const char* output = argv[0];
  int32_t format = VZL_FORMAT_ZIP;
  /* The builder needs its format at creation, before the other options are read, so --format works
     anywhere on the line. When it is repeated, the last one wins. */
  for (int i = 1; i < argc; ++i)
    if (!strcmp(argv[i], "--format") && i + 1 < argc) {
      format = FormatCode(argv[i + 1]);
      if (format < 0) return PackUsage();
    }
  VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  if (!lib) return 1;
  VZL_SetLogCallback(lib, OnLog, NULL);
  VZL_Builder_t* b = NULL;
  wchar_t* wout = WideFromBytes(output);
  int32_t rc = VZL_CreateBuilder(lib, format, wout, &b);
  free(wout);
  ProgressState progress = {0, 0, 0};
  /* -2 means --encrypt was not given, which keeps it apart from the -1 that EncryptionCode returns
     for an unknown name. */
  int32_t encryption = -2;
  const char* password = NULL;
  int usage = 0;
  for (int i = 1; rc == 0 && i < argc && !usage; ++i) {
    const char* a = argv[i];
    /* Counts the arguments after this one. An option with too few values fails its own test, falls
       through to the "--" branch and ends as a usage error. */
    const int more = argc - i - 1;
    if (!strcmp(a, "--format") && more >= 1) {
      /* The first pass already used the value, so it is only stepped over here; otherwise it would
         be added as an input file. */
      ++i;
    } else if (!strcmp(a, "--level") && more >= 1) {
      rc = Check(VZL_BuilderSetLevel(b, (int32_t)strtol(argv[++i], NULL, 10)), "level");
    } else if (!strcmp(a, "--encrypt") && more >= 1) {
      encryption = EncryptionCode(argv[++i]);
      if (encryption < 0) usage = 1;
    } else if (!strcmp(a, "--password") && more >= 1) {
      password = argv[++i];
    } else if (!strcmp(a, "--split") && more >= 1) {
      rc = Check(VZL_BuilderSetSplitSize(b, strtoull(argv[++i], NULL, 10)), "split");
    } else if (!strcmp(a, "--threads") && more >= 1) {
      rc = Check(VZL_BuilderSetThreadCount(b, (int32_t)strtol(argv[++i], NULL, 10)), "threads");
    } else if (!strcmp(a, "--zip-method") && more >= 1) {
      rc = Check(VZL_BuilderSetZipMethod(b, (int32_t)strtol(argv[++i], NULL, 10)), "zip-method");
    } else if (!strcmp(a, "--solid") && more >= 2) {
      int32_t solid = (int32_t)strtol(argv[i + 1], NULL, 10);
      int64_t block = strtoll(argv[i + 2], NULL, 10);
      i += 2;
      rc = Check(VZL_BuilderSetSolid(b, solid, block), "solid");
    } else if (!strcmp(a, "--encrypt-header")) {
      rc = Check(VZL_BuilderSetEncryptHeader(b, 1), "encrypt-header");
    } else if ((!strcmp(a, "--dir") || !strcmp(a, "--dir-flat")) && more >= 1) {
      wchar_t* w = WideFromBytes(argv[++i]);
      /* The last argument is 1 for --dir, which walks the folder, and 0 for --dir-flat. */
      rc = Check(VZL_BuilderAddDirectory(b, w, !strcmp(a, "--dir")), "add directory");
      free(w);
    } else if (!strcmp(a, "--as") && more >= 2) {
      wchar_t* path = WideFromBytes(argv[i + 1]);
      wchar_t* src = WideFromBytes(argv[i + 2]);
      i += 2;
      /* The command line names the archive path first, but this call takes the source first. */
      rc = Check(VZL_BuilderAddFile(b, src, path), "add file");
      free(path);
      free(src);
    } else if (!strcmp(a, "--buffer") && more >= 2) {
      uint64_t size = 0;
      unsigned char* data = ReadFileBytes(argv[i + 2], &size);
      if (!data) {
        fprintf(stderr, "vzl-probe: cannot read %s\n", argv[i + 2]);
        /* An unreadable file takes the usage route, so both handles are released and the exit
           status is 2 rather than 1. */
        usage = 1;
        break;
      }
      wchar_t* path = WideFromBytes(argv[i + 1]);
      i += 2;
      rc = Check(VZL_BuilderAddBuffer(b, path, data, size, 0), "add buffer");
      free(path);
      free(data);
    } else if (!strcmp(a, "--progress")) {
      progress.print = 1;
    } else if (!strcmp(a, "--cancel-after") && more >= 1) {
      progress.cancelAfter = strtol(argv[++i], NULL, 10);
    } else if (a[0] == '-' && a[1] == '-') {
      /* Arguments starting with "--" are not taken as file names; such a file can be given as
         ./--name. */
      usage = 1;
    } else {
      wchar_t* w = WideFromBytes(a);
      rc = Check(VZL_BuilderAddFile(b, w, NULL), "add file");
      free(w);
    }
  }
  if (usage) {
    VZL_ReleaseBuilder(b);
    VZL_ReleaseLib(lib);
    return PackUsage();
  }
  /* Done after the loop so that --encrypt and --password may come in either order. A password
     alone selects AES-256, and --encrypt alone passes a NULL password. */
  if (rc == 0 && (encryption >= 0 || password)) {
    wchar_t* w = password ? WideFromBytes(password) : NULL;
    rc = Check(VZL_BuilderSetEncryption(b, encryption >= 0 ? encryption : VZL_ENCRYPT_AES256, w), "encryption");
    free(w);
  }
  /* The callback keeps a pointer to the local progress, which stays valid because the commit and
     the release of the builder both happen in this function. */
  if (rc == 0 && (progress.print || progress.cancelAfter > 0))
    rc = VZL_BuilderSetProgressCallback(b, OnProgress, &progress);
  if (rc == 0) rc = VZL_BuilderCommit(b);
  printf("pack result=0x%08X\n", (unsigned)rc);
  if (rc != 0) {
    printf("error ");
    PutUtf8(VZL_GetLastErrorMessage(), stdout, 1);
  }
  /* The builder was created from lib, so it is released first. */
  VZL_ReleaseBuilder(b);
  VZL_ReleaseLib(lib);
  return rc == 0 ? 0 : 1;
}
