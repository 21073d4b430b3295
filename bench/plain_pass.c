/* The scan cycle's pass as a plain C program would do it, the yardstick that
 * bench/headless-ratio measures regiscan against: a byte per pixel on two
 * 640 x 400 pages (the part drawn on cleared each pass), the JAN bit image encoded every pass, a key poll
 * through a function pointer after every module, the label and the notice copied into an 80 x 25 plane of
 * bytes, and the beep's two tone records kept in a queue. Machine time is counted as regiscan counts it;
 * nothing is shown or sounded.
 *
 * Usage: plain_pass PASSES   (prints the running total and a checksum of the plane and the page shown) */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WIDTH 640
#define HEIGHT 400
#define COLUMNS 80
#define ROWS 25
#define ITEMS 31

/* The catalogue's codes, their prices and their labels in half-width form. */
static const char *codes[ITEMS] = {
    "4909411288310", "49259162",      "4987244250018", "4902102010511", "4902777141343", "4901340248113",
    "0210571300700", "0220329203801", "4901480000008", "4962120000024", "4902570002575", "4901085089378",
    "4901085085561", "4901085094822", "4901085095423", "4901085089330", "4902105002049", "4901002004392",
    "4901071206024", "4989138052025", "4989138052124", "4989138056740", "4989138056641", "4901411110417",
    "4901880110620", "4901306076934", "4901306076927", "0210192101984", "4901777022119", "4901777022133",
    "4902125219007"};
static const int prices[ITEMS] = {102, 120, 128, 102, 105, 78,  70,  380, 112, 48,  102,
                                  102, 102, 102, 102, 295, 143, 168, 138, 488, 488, 488,
                                  488, 213, 213, 98,  98,  198, 194, 194, 980};
static const char *label = "LABEL OF THE ITEM       \\168";
static const char *notices[10] = {
    "regiscan ver 1.00 (notice 1)                                                  ",
    "regiscan version 1.00 - a checkout counter with JAN bar codes                 ",
    "Hit any key to end (notice 3)                                                 ",
    "Prices as seen in a supermarket (notice 4)                                    ",
    "The sound of the register (notice 5)                                          ",
    "                                                  regiscan ver 1.00 (notice 6)",
    "                 regiscan version 1.00 - a checkout counter with JAN bar codes",
    "                                                 Hit any key to end (notice 8)",
    "                                    Prices as seen in a supermarket (notice 9)",
    "                                      The sound of the register (notice 10)  "};

/* Sets A, B and C of the left and right halves, and the parity rows by the leading digit. */
static const char *setA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
static const char *setB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                               "0111001", "0000101", "0010001", "0001001", "0010111"};
static const char *setC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                               "1001110", "1010000", "1000100", "1001000", "1110100"};
static const char *parity[10] = {"000000", "001011", "001101", "001110", "010011",
                                 "011001", "011100", "010101", "010110", "011010"};

uint8_t pages[2][HEIGHT][WIDTH]; /* seen from outside, so every pixel written stays written */
static uint8_t plane[ROWS][COLUMNS];
static int64_t now;
static uint32_t seed = 327680;
static int draw_page, show_page;

struct tone {
  int64_t start, end;
  int divisor;
};
static struct tone tones[38];
static int tone_count;

static float next_random(void) {
  seed = (uint32_t)(((uint64_t)seed * 16598013u + 12820163u) & 0xFFFFFFu);
  now += 123;
  return (float)seed / 16777216.0f;
}

static int no_key(void) { return 0; }
static int (*poll_key)(void) = no_key;

static int key_poll(void) {
  now += 147;
  return poll_key();
}

/* The box on each page that holds every pixel drawn since it was last cleared. */
static int left_drawn[2] = {WIDTH, WIDTH}, right_drawn[2] = {-1, -1};
static int top_drawn[2] = {HEIGHT, HEIGHT}, bottom_drawn[2] = {-1, -1};

static void fill_box(int x1, int y1, int x2, int y2, uint8_t colour) {
  int x, y;
  for (y = y1; y <= y2; y++)
    for (x = x1; x <= x2; x++) pages[draw_page][y][x] = colour;
  if (x1 < left_drawn[draw_page]) left_drawn[draw_page] = x1;
  if (x2 > right_drawn[draw_page]) right_drawn[draw_page] = x2;
  if (y1 < top_drawn[draw_page]) top_drawn[draw_page] = y1;
  if (y2 > bottom_drawn[draw_page]) bottom_drawn[draw_page] = y2;
  now += 2458;
}

/* Clears the part of the page drawn on that holds something. */
static void clear_page(void) {
  int x, y, left = left_drawn[draw_page], width = right_drawn[draw_page] - left + 1;
  for (y = top_drawn[draw_page]; y <= bottom_drawn[draw_page]; y++)
    for (x = left; x < left + width; x++) pages[draw_page][y][x] = 0;
  left_drawn[draw_page] = WIDTH, right_drawn[draw_page] = -1;
  top_drawn[draw_page] = HEIGHT, bottom_drawn[draw_page] = -1;
  now += 73728;
}

/* The bit image of ESC '*' 33: five header bytes and three bytes a module. */
static size_t bit_image(const char *code, uint8_t *out) {
  char modules[96];
  size_t n = strlen(code), m = 0, i, k;
  memcpy(modules, "101", 3), m = 3;
  if (n == 13) {
    const char *row = parity[code[0] - '0'];
    for (i = 1; i <= 6; i++) memcpy(modules + m, (row[i - 1] == '0' ? setA : setB)[code[i] - '0'], 7), m += 7;
    memcpy(modules + m, "01010", 5), m += 5;
    for (i = 7; i <= 12; i++) memcpy(modules + m, setC[code[i] - '0'], 7), m += 7;
  } else {
    for (i = 0; i < 4; i++) memcpy(modules + m, setA[code[i] - '0'], 7), m += 7;
    memcpy(modules + m, "01010", 5), m += 5;
    for (i = 4; i < 8; i++) memcpy(modules + m, setC[code[i] - '0'], 7), m += 7;
  }
  memcpy(modules + m, "101", 3), m += 3;
  out[0] = 0x1B, out[1] = '*', out[2] = 33, out[3] = (uint8_t)(m & 0xFF), out[4] = (uint8_t)(m >> 8);
  for (k = 0; k < m; k++) memset(out + 5 + 3 * k, modules[k] == '1' ? 0xFF : 0x00, 3);
  return 5 + 3 * m;
}

static void write_text(int row, int column, const char *text) {
  size_t n = strlen(text);
  if (n > (size_t)(COLUMNS - column + 1)) n = (size_t)(COLUMNS - column + 1);
  memcpy(&plane[row - 1][column - 1], text, n);
  now += 737 * (int64_t)n;
}

static void play_tone(int frequency, int periods) {
  struct tone t;
  t.start = tone_count > 0 ? tones[tone_count - 1].end : now;
  if (t.start < now) t.start = now;
  t.end = t.start + (int64_t)periods * 4092;
  t.divisor = 2457600 / frequency;
  if (tone_count == 38) tone_count = 0;
  tones[tone_count++] = t;
  now += 246;
}

int main(int argc, char **argv) {
  long passes = argc > 1 ? atol(argv[1]) : 1000000, pass;
  long total = 0, checksum = 0;
  int page_flag = 0;
  uint8_t image[5 + 3 * 95];
  for (pass = 1; pass <= passes; pass++) {
    int column, row, item, r;
    size_t size, pos;
    int pen, notice;
    clear_page();
    column = (int)(next_random() * 39.0f + 1.0f);
    row = (int)(next_random() * 14.0f + 2.0f);
    item = (int)(next_random() * (float)ITEMS);
    size = bit_image(codes[item], image);
    total += prices[item];
    pen = column * 8;
    for (pos = 5; pos < size; pos += 3) {
      if (image[pos] == 0xFF) fill_box(pen, row * 16, pen + 2, row * 16 + 90, 7);
      pen += 3;
      if (key_poll()) return 0;
    }
    play_tone(792, 3);
    play_tone(660, 3);
    for (r = 0; r < 24; r++) memset(plane[r], ' ', COLUMNS);
    write_text(row + 7, column + 1, label);
    draw_page = page_flag, show_page = 1 - page_flag, page_flag = 1 - page_flag;
    notice = (int)(next_random() * 10.0f);
    write_text(page_flag ? 1 : 24, 1, notices[notice]);
    if (key_poll()) return 0;
  }
  for (pass = 0; pass < ROWS * COLUMNS; pass++) checksum += plane[pass / COLUMNS][pass % COLUMNS];
  for (pass = 0; pass < WIDTH * HEIGHT; pass++) checksum += pages[show_page][pass / WIDTH][pass % WIDTH];
  printf("%ld passes, total %ld, plane %ld, machine time %lld, page %d\n", passes, total, checksum,
         (long long)now, show_page);
  return 0;
}
