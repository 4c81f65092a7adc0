/* Writes a three-slide presentation through the C interface alone:
 *   tamarind_c_demo <out.pptx> <background.png> <picture.png>
 * Slide 1: solid dark blue background, a title and a second line, notes.
 * Slide 2: picture background, a picture and centred white text, a fade transition.
 * Slide 3: gradient background, two runs in one text box, notes on two lines, a push transition. */
#include "tamarind.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Shared by check() and textBox(), and NULL until create_blank succeeds. */
static tamarind_pptx* doc;

/* Ends the program on a nonzero code, so the calls in main run in sequence without testing results
   themselves. The message comes from the document, which must exist by then. */
static void check(int32_t rc, const char* what)
{
    if (rc != 0) {
        const char* text = tamarind_pptx_ffi_last_error(doc);
        fprintf(stderr, "%s failed (%d): %s\n", what, (int)rc, text ? text : "");
        exit(1);
    }
}

/* Returns a malloc'd buffer that the caller frees. *len is written only on success, since each
   failure exits. */
static unsigned char* readFile(const char* path, size_t* len)
{
    FILE* f = fopen(path, "rb");
    unsigned char* data;
    long size;
    if (f == NULL) {
        fprintf(stderr, "cannot open %s\n", path);
        exit(1);
    }
    /* The length is the offset at the end of the file; the second seek goes back so that fread
       starts at the first byte. */
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = (unsigned char*)malloc((size_t)size);
    if (data == NULL || fread(data, 1, (size_t)size, f) != (size_t)size) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    fclose(f);
    *len = (size_t)size;
    return data;
}

/* The box spans the slide with equal side margins: 548640 + 8046720 leaves 548640 of the 9144000
   width. The returned id lets the caller add more runs to the same box. */
static uint32_t textBox(size_t slide, int64_t y, int64_t cy, const char* text, double size, uint32_t rgb,
                        int bold, const char* align, const char* anchor)
{
    uint32_t shape = 0;
    check(tamarind_pptx_ffi_add_textbox(doc, slide, 548640, y, 8046720, cy, "", &shape), "add_textbox");
    check(tamarind_pptx_ffi_shape_add_run(doc, slide, shape, text, "DejaVu Sans", size, rgb, bold, 0, NULL),
          "shape_add_run");
    check(tamarind_pptx_ffi_shape_set_text_align_by_id(doc, slide, shape, align, anchor), "set_text_align");
    return shape;
}

int main(int argc, char** argv)
{
    size_t bgLen = 0, picLen = 0, index = 0, i;
    unsigned char *bg, *pic;
    uint8_t* data = NULL;
    size_t len = 0;
    int32_t positions[3] = {0, 50000, 100000};
    uint32_t colours[3] = {0x0F766E, 0x1D4ED8, 0x111827};
    uint32_t shape = 0;
    FILE* out;

    if (argc != 4) {
        fprintf(stderr, "usage: %s out.pptx background.png picture.png\n", argv[0]);
        return 2;
    }
    bg = readFile(argv[2], &bgLen);
    pic = readFile(argv[3], &picLen);

    /* check() is not used here, because it would ask a document that may not exist for its error. */
    if (tamarind_pptx_ffi_create_blank(&doc) != 0 || doc == NULL) {
        fprintf(stderr, "create_blank failed\n");
        return 1;
    }
    check(tamarind_pptx_ffi_set_slide_size(doc, 9144000, 5143500), "set_slide_size");
    /* All three slides exist before any is filled; the later calls address them by index, 0 to 2. */
    for (i = 0; i < 3; ++i) {
        check(tamarind_pptx_ffi_add_slide(doc, 5, &index), "add_slide");
    }

    check(tamarind_pptx_ffi_set_slide_bg_solid(doc, 0, 0x1E3A8A), "bg_solid");
    /* 308610 above and below the height of 4526280 makes 5143500, the full slide height. */
    textBox(0, 308610, 4526280, "Welcome to Evensong\nSunday 6 p.m.", 40, 0xFFFFFF, 1, "ctr", "ctr");
    /* The & here and the angle brackets on the next slide have a meaning in XML, so they must be
       escaped to arrive as text. */
    check(tamarind_pptx_ffi_set_notes(doc, 0, "Greet the congregation & introduce the choir"), "set_notes");

    check(tamarind_pptx_ffi_set_slide_bg_image(doc, 1, bg, bgLen, 0, 0, 0, 0, 0, 0, 0, 0), "bg_image");
    check(tamarind_pptx_ffi_add_image_mem(doc, 1, pic, picLen, 365760, 205740, 2743200, 1543050, &shape),
          "add_image_mem");
    /* Starts below the picture, whose lower edge is at 205740 + 1543050 = 1748790. */
    textBox(1, 2000000, 2500000, "Amazing grace <how sweet> the sound", 28, 0xFFFFFF, 0, "ctr", "b");
    check(tamarind_pptx_ffi_set_transition_ex(doc, 1, 1, 1, "thruBlk", 1, 0), "set_transition");

    /* Positions and colours pair up by index, and the count must match both arrays. */
    check(tamarind_pptx_ffi_set_slide_bg_gradient_ex(doc, 2, 0, 0, 180, positions, colours, 3),
          "bg_gradient");
    shape = textBox(2, 308610, 4526280, "Go in peace ", 32, 0xFDE68A, 0, "l", "ctr");
    /* Adds to the box just made; the trailing space of its first run separates the two. */
    check(tamarind_pptx_ffi_shape_add_run(doc, 2, shape, "to love and serve", "DejaVu Serif", 32, 0xFFFFFF, 0,
                                          1, NULL),
          "shape_add_run");
    check(tamarind_pptx_ffi_set_notes(doc, 2, "Blessing\nDismissal"), "set_notes");
    check(tamarind_pptx_ffi_set_transition_ex(doc, 2, 2, 0, "l", 0, 5000), "set_transition");

    check(tamarind_pptx_ffi_save_mem(doc, &data, &len), "save_mem");
    out = fopen(argv[1], "wb");
    /* fclose is checked too, since buffered bytes may reach the disk only then. */
    if (out == NULL || fwrite(data, 1, len, out) != len || fclose(out) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    /* The buffer goes back to the library with its length, while bg and pic came from malloc and
       go to free. */
    tamarind_pptx_ffi_mem_free(data, len);
    tamarind_pptx_ffi_close(doc);
    free(bg);
    free(pic);
    printf("wrote %s: %lu bytes, 3 slides\n", argv[1], (unsigned long)len);
    return 0;
}
