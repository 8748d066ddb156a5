/* The floor of the large-answer benchmarks: the least file work a list or
 * an import can do, written as plainly as possible, to compare the program
 * against (bench/large.sh runs both in one go).
 *
 *   vennic_bench_floor b64 RUNS LISTFILE
 *       reads every file named in LISTFILE (one path a line), Base64-encodes
 *       it into one growing buffer, as a list answer carries its thumbnails;
 *   vennic_bench_floor import RUNS THREADS OUTDIR LISTFILE
 *       for every card file: read it, walk its chunks checking each CRC,
 *       Base64-decode the "chara"/"ccv3" text, SHA-256 the file, decode the
 *       picture, scale it into 420 x 560 by area averaging, encode a
 *       quality-84 JPEG and write the file copy and the thumbnail to OUTDIR;
 *       the files are shared out over THREADS threads (0: every core).
 *
 * Prints one line per run (wall and processor seconds) and a last line
 * "median S bytes B cpu C" (C: the median processor time, every thread). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <png.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>
#include <openssl/evp.h>

/* The monotonic clock is used because setting the system time cannot make an interval jump. */
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* User plus system time of the whole process. With several threads it can grow faster than wall
   time. */
static double cpu_seconds(void) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static int cmp_double(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* Returns a buffer the caller frees, or NULL when the file cannot be opened or examined or memory
   runs out. A read that ends early still returns the buffer, with size set to the bytes actually
   read. The one spare byte lets read_list add a terminator and keeps the allocation non-zero for
   an empty file. */
static unsigned char* read_all(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return NULL;
  }
  unsigned char* buf = malloc((size_t)st.st_size + 1);
  size_t got = 0;
  while (buf && got < (size_t)st.st_size) {
    ssize_t r = read(fd, buf + got, (size_t)st.st_size - got);
    if (r <= 0) break;
    got += (size_t)r;
  }
  close(fd);
  *size = got;
  return buf;
}

/* A single write may take only part of the data, so it loops; success means that every byte was
   accepted. */
static int write_all(const char* path, const unsigned char* data, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, data + done, size - done);
    if (w <= 0) break;
    done += (size_t)w;
  }
  close(fd);
  return done == size ? 0 : -1;
}

/* The returned pointers point into the text buffer, which therefore has to stay allocated as long
   as the list is used. strtok treats a run of line breaks as one separator, so blank lines give no
   entries. */
static char** read_list(const char* listfile, size_t* count) {
  size_t size = 0;
  char* text = (char*)read_all(listfile, &size);
  if (!text) return NULL;
  text[size] = 0;
  size_t cap = 1024, n = 0;
  char** out = malloc(cap * sizeof *out);
  for (char* line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
    if (n == cap) out = realloc(out, (cap *= 2) * sizeof *out);
    out[n++] = line;
  }
  *count = n;
  return out;
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* Writes no terminator and returns the length; out needs room for (n + 2) / 3 * 4 characters. A
   remainder of one or two bytes is padded with "=": the single byte 0x4D becomes v = 0x4D0000,
   whose top six-bit groups are 19 and 16, giving "TQ==". */
static size_t b64_encode(const unsigned char* in, size_t n, char* out) {
  size_t o = 0, i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t)in[i] << 16 | (uint32_t)in[i + 1] << 8 | in[i + 2];
    out[o++] = kB64[v >> 18];
    out[o++] = kB64[(v >> 12) & 63];
    out[o++] = kB64[(v >> 6) & 63];
    out[o++] = kB64[v & 63];
  }
  if (i < n) {
    uint32_t v = (uint32_t)in[i] << 16 | (i + 1 < n ? (uint32_t)in[i + 1] << 8 : 0);
    out[o++] = kB64[v >> 18];
    out[o++] = kB64[(v >> 12) & 63];
    out[o++] = i + 1 < n ? kB64[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return o;
}

static size_t b64_decode(const unsigned char* in, size_t n, unsigned char* out) {
  static signed char map[256];
  if (!map['B']) {
    memset(map, -1, sizeof map);
    for (int i = 0; i < 64; ++i) map[(unsigned char)kB64[i]] = (signed char)i;
  }
  uint32_t acc = 0;
  int bits = 0;
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    int v = map[in[i]];
    /* Characters outside the alphabet, including "=" and line breaks, are skipped, so padding
       needs no special case. */
    if (v < 0) continue;
    acc = acc << 6 | (uint32_t)v;
    bits += 6;
    /* After each step fewer than eight bits are pending, and the cast drops older bits still in
       acc. For "TQ==", acc becomes 19 * 64 + 16 = 1232 with 12 bits; shifting by 4 gives 77, the
       byte 0x4D, and the four bits left over are never written. */
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (unsigned char)(acc >> bits);
    }
  }
  return o;
}

static int list_b64(char** paths, size_t n, size_t* bytes) {
  size_t cap = 1 << 20, len = 0;
  char* answer = malloc(cap);
  for (size_t i = 0; i < n; ++i) {
    size_t size = 0;
    unsigned char* data = read_all(paths[i], &size);
    if (!data) return -1;
    /* The encoded size rounds up to whole groups, for example 10 bytes to 16 characters. The extra
       64 covers the 24-character prefix and the closing quote, so the writes below need no checks
       of their own. */
    size_t need = len + (size + 2) / 3 * 4 + 64;
    if (need > cap) {
      while (cap < need) cap *= 2;
      answer = realloc(answer, cap);
    }
    memcpy(answer + len, "\"data:image/jpeg;base64,", 24);
    len += 24;
    len += b64_encode(data, size, answer + len);
    answer[len++] = '"';
    free(data);
  }
  *bytes = len;
  free(answer);
  return 0;
}

/* Import: one card file. */
static int import_file(const char* path, const char* outdir, size_t index) {
  size_t size = 0;
  unsigned char* file = read_all(path, &size);
  if (!file || size < 8 || memcmp(file, "\x89PNG\r\n\x1a\n", 8) != 0) return -1;
  size_t pos = 8, card_len = 0;
  unsigned char* card = NULL;
  /* A chunk has 12 bytes besides its data: length, type and CRC. The loop condition guarantees
     them, so the subtraction in the length check cannot wrap, and no byte past the file is read. */
  while (pos + 12 <= size) {
    uint32_t len =
        (uint32_t)file[pos] << 24 | (uint32_t)file[pos + 1] << 16 | (uint32_t)file[pos + 2] << 8 | file[pos + 3];
    if (len > size - pos - 12) return -1;
    const unsigned char* type = file + pos + 4;
    uint32_t want = (uint32_t)file[pos + 8 + len] << 24 | (uint32_t)file[pos + 9 + len] << 16 |
                    (uint32_t)file[pos + 10 + len] << 8 | file[pos + 11 + len];
    /* The CRC covers the type and the data but not the length field, hence the start at type and
       len + 4. */
    if ((uint32_t)crc32(0, type, len + 4) != want) return -1;
    if (memcmp(type, "tEXt", 4) == 0) {
      const unsigned char* data = type + 4;
      const unsigned char* nul = memchr(data, 0, len);
      /* strcmp is bounded because memchr has already found a zero byte inside the chunk. */
      if (nul && (strcmp((const char*)data, "chara") == 0 || strcmp((const char*)data, "ccv3") == 0)) {
        size_t text_len = len - (size_t)(nul + 1 - data);
        /* A later card chunk replaces an earlier one. Decoding never yields more bytes than it
           reads, so the text length is a sufficient buffer size. */
        free(card);
        card = malloc(text_len);
        card_len = b64_decode(nul + 1, text_len, card);
      }
    }
    if (memcmp(type, "IEND", 4) == 0) break;
    pos += 12 + len;
  }
  if (!card || card_len == 0) return -1;
  free(card);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int dlen = 0;
  EVP_Digest(file, size, digest, &dlen, EVP_sha256(), NULL);

  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file, size)) return -1;
  /* The format has to be set between the two read calls: it selects 8-bit RGB output, and
     PNG_IMAGE_SIZE depends on it. */
  img.format = PNG_FORMAT_RGB;
  unsigned char* pixels = malloc(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, NULL, pixels, 0, NULL)) return -1;
  const unsigned sw = img.width, sh = img.height;
  /* The smaller ratio keeps the proportions and fits both limits; small pictures are enlarged. For
     512 x 768 the ratios are 0.820 and 0.729, so the target is 373 x 560. */
  double fx = 420.0 / sw, fy = 560.0 / sh, f = fx < fy ? fx : fy;
  unsigned tw = (unsigned)(sw * f + 0.5), th = (unsigned)(sh * f + 0.5);
  /* A very narrow picture can round to nothing: 1 x 2000 scales to a width of 0.28, which becomes
     0 without this. */
  if (tw < 1) tw = 1;
  if (th < 1) th = 1;
  /* Area averaging: each target pixel is the weighted mean of the source
   * pixels under it (separable, one float row of sums at a time). */
  unsigned char* thumb = malloc((size_t)tw * th * 3);
  float* acc = malloc(sizeof(float) * sw * 3);
  /* Source pixels per target pixel, taken from the rounded sizes so that the target grid covers
     the source exactly. */
  const double sy = (double)sh / th, sx = (double)sw / tw;
  for (unsigned y = 0; y < th; ++y) {
    memset(acc, 0, sizeof(float) * sw * 3);
    double y0 = y * sy, y1 = (y + 1) * sy;
    for (unsigned r = (unsigned)y0; r < sh && r < y1; ++r) {
      /* The weight is the share of the target row that this source row covers, so the weights of
         one target row add up to 1. With sy = 768 / 560 = 1.371, target row 1 spans 1.371 to
         2.743: source row 1 counts 0.458 and source row 2 counts 0.542. */
      double lo = r > y0 ? r : y0, hi = r + 1 < y1 ? r + 1 : y1;
      float w = (float)((hi - lo) / sy);
      const unsigned char* row = pixels + (size_t)r * sw * 3;
      for (unsigned i = 0; i < sw * 3; ++i) acc[i] += w * row[i];
    }
    for (unsigned x = 0; x < tw; ++x) {
      double x0 = x * sx, x1 = (x + 1) * sx;
      float s[3] = {0, 0, 0};
      for (unsigned c = (unsigned)x0; c < sw && c < x1; ++c) {
        double lo = c > x0 ? c : x0, hi = c + 1 < x1 ? c + 1 : x1;
        float w = (float)((hi - lo) / sx);
        for (int k = 0; k < 3; ++k) s[k] += w * acc[c * 3 + k];
      }
      /* Adding 0.5 makes the truncating cast round to nearest, and the cap keeps float error from
         passing 255. */
      for (int k = 0; k < 3; ++k)
        thumb[((size_t)y * tw + x) * 3 + k] = (unsigned char)(s[k] + 0.5f > 255 ? 255 : s[k] + 0.5f);
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = NULL;
  unsigned long jpeg_size = 0;
  /* With a NULL buffer and no flags, TurboJPEG allocates the output itself, which is why tjFree
     releases it. The pitch of 0 means tightly packed rows. */
  if (tjCompress2(tj, thumb, (int)tw, 0, (int)th, TJPF_RGB, &jpeg, &jpeg_size, TJSAMP_420, 84, 0) != 0) return -1;
  tjDestroy(tj);

  char out[4096];
  /* The position in the list names the output, so threads never write to the same file and inputs
     with equal names do not collide. */
  snprintf(out, sizeof out, "%s/%zu.png", outdir, index);
  if (write_all(out, file, size) != 0) return -1;
  snprintf(out, sizeof out, "%s/%zu_thumb.jpg", outdir, index);
  if (write_all(out, jpeg, jpeg_size) != 0) return -1;
  tjFree(jpeg);
  free(acc);
  free(thumb);
  free(pixels);
  png_image_free(&img);
  free(file);
  return 0;
}

/* Shared by all workers of one run. The paths, count and folder are only read; next and failed
   change while threads run and are therefore atomic. */
struct Work {
  char** paths;
  size_t n;
  const char* outdir;
  atomic_size_t next;
  atomic_int failed;
};

static void* worker(void* arg) {
  struct Work* w = arg;
  for (;;) {
    /* The atomic increment hands each index to exactly one thread, so faster threads simply take
       more files. A failed file sets the flag but does not stop the others. */
    size_t i = atomic_fetch_add(&w->next, 1);
    if (i >= w->n) return NULL;
    if (import_file(w->paths[i], w->outdir, i) != 0) atomic_store(&w->failed, 1);
  }
}

static int import_all(char** paths, size_t n, const char* outdir, int threads) {
  struct Work w = {paths, n, outdir, 0, 0};
  pthread_t* ids = malloc(sizeof(pthread_t) * (size_t)threads);
  for (int t = 0; t < threads; ++t) pthread_create(&ids[t], NULL, worker, &w);
  /* The work record lives on this stack frame, so every thread must be joined before returning. */
  for (int t = 0; t < threads; ++t) pthread_join(ids[t], NULL);
  free(ids);
  return atomic_load(&w.failed) ? -1 : 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s b64 RUNS LIST | import RUNS THREADS OUTDIR LIST\n", argv[0]);
    return 2;
  }
  /* Any first argument other than "import" selects the list mode. */
  const int import = strcmp(argv[1], "import") == 0;
  const int runs = atoi(argv[2]);
  if (import && argc < 6) return 2;
  size_t n = 0;
  char** paths = read_list(argv[import ? 5 : 3], &n);
  if (!paths || runs < 1) return 2;
  int threads = import ? atoi(argv[3]) : 1;
  if (threads <= 0) threads = (int)sysconf(_SC_NPROCESSORS_ONLN);
  double* times = malloc(sizeof(double) * (size_t)runs);
  double* cpus = malloc(sizeof(double) * (size_t)runs);
  size_t bytes = 0;
  for (int r = 0; r < runs; ++r) {
    /* The path list was read earlier and is not part of the measured time. In import mode bytes
       stays 0. */
    double t0 = now(), c0 = cpu_seconds();
    int rc = import ? import_all(paths, n, argv[4], threads) : list_b64(paths, n, &bytes);
    times[r] = now() - t0;
    cpus[r] = cpu_seconds() - c0;
    if (rc != 0) {
      fprintf(stderr, "floor: a file failed\n");
      return 1;
    }
    printf("run %d: %.4f s, cpu %.4f s\n", r + 1, times[r], cpus[r]);
  }
  /* Wall and processor times are sorted separately, so the two medians may come from different
     runs. Five runs give element 2, four runs the mean of elements 1 and 2. */
  qsort(times, (size_t)runs, sizeof *times, cmp_double);
  qsort(cpus, (size_t)runs, sizeof *cpus, cmp_double);
  double median = runs % 2 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
  double cpu = runs % 2 ? cpus[runs / 2] : (cpus[runs / 2 - 1] + cpus[runs / 2]) / 2;
  printf("median %.4f bytes %zu cpu %.4f\n", median, bytes, cpu);
  return 0;
}
