/* A stand-in for libXinerama.so.1, for the tests: put on LD_LIBRARY_PATH, it
 * makes wine see the monitors that QUORVANE_HEADS lists, "WxH+X+Y" separated
 * by commas (the first is the main one), on a single Xvfb screen; Xvfb's own
 * Xinerama heads all sit at 0,0. Built by the test that uses it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  int screen_number;
  short x_org, y_org, width, height;
} XineramaScreenInfo;

typedef struct _XDisplay Display;

static int ReadHeads(XineramaScreenInfo* heads, int most) {
  const char* text = getenv("QUORVANE_HEADS");
  int count = 0;
  while (text && *text && count < most) {
    int width, height, x, y;
    if (sscanf(text, "%dx%d%d%d", &width, &height, &x, &y) != 4) break;
    heads[count].screen_number = count;
    heads[count].x_org = (short)x;
    heads[count].y_org = (short)y;
    heads[count].width = (short)width;
    heads[count].height = (short)height;
    ++count;
    text = strchr(text, ',');
    if (text) ++text;
  }
  return count;
}

int XineramaQueryExtension(Display* display, int* event_base, int* error_base) {
  (void)display;
  *event_base = 0;
  *error_base = 0;
  return 1;
}

int XineramaQueryVersion(Display* display, int* major, int* minor) {
  (void)display;
  *major = 1;
  *minor = 1;
  return 1;
}

int XineramaIsActive(Display* display) {
  (void)display;
  return 1;
}

/* The caller frees the list with XFree, which is free. */
XineramaScreenInfo* XineramaQueryScreens(Display* display, int* number) {
  XineramaScreenInfo heads[16];
  (void)display;
  *number = ReadHeads(heads, 16);
  if (*number == 0) return NULL;
  XineramaScreenInfo* list = malloc(sizeof(XineramaScreenInfo) * (size_t)*number);
  if (!list) {
    *number = 0;
    return NULL;
  }
  memcpy(list, heads, sizeof(XineramaScreenInfo) * (size_t)*number);
  return list;
}
