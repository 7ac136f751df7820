#include "media/ImageCodecs.h"

// The libraries report errors by longjmp: each decoder keeps what must outlive a jump
// (its pixels, the reason) in a job struct of plain data owned by the caller, sets its
// jump point in a function of its own that holds no locals, and does the steps in
// another that holds nothing with a destructor.
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "media/PixelMemory.h"

namespace engine {
namespace codecs {

namespace {

// Ancillary PNG chunks are never inflated (text, profiles), so these are only a second
// guard: what libpng may allocate for any one chunk, and how many it may keep.
constexpr png_alloc_size_t kMaxPngChunkBytes = 256 * 1024;
constexpr png_uint_32 kMaxPngKeptChunks = 16;
// What libjpeg may allocate for one picture: a progressive 2048 x 2048 picture needs
// about 25 MB of coefficients.
constexpr long kMaxJpegMemory = 96L * 1024 * 1024;

void setReason(char* buffer, size_t size, const char* reason) { std::snprintf(buffer, size, "%s", reason); }

// --- PNG ---

struct PngJob {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    char why[256] = {0};
    uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
    png_bytep* rows = nullptr;
};

void pngRead(png_structp png, png_bytep out, size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (n > job->size - job->at) png_error(png, "the file ends before its pixels do");
    std::memcpy(out, job->data + job->at, n);
    job->at += n;
}

void pngFail(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job && !job->why[0]) setReason(job->why, sizeof job->why, message);
    png_longjmp(png, 1);
}

// Warnings are about chunks the picture does without (a bad ancillary CRC, an odd profile).
void pngWarn(png_structp, png_const_charp) {}

void pngSteps(png_structp png, png_infop info, PngJob* job, int maxSide, Decoded* out) {
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    // Every ancillary chunk but tRNS is skipped unread: no text or profile is inflated,
    // however many there are or however far they would inflate.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, kMaxPngKeptChunks);
    png_set_read_fn(png, job, pngRead);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
    // To RGBA, 8 bits a channel: palettes and low depths expanded, tRNS made alpha.
    png_set_expand(png);
    if (depth == 16) png_set_scale_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected pixel layout");

    const size_t pitch = static_cast<size_t>(w) * 4;
    job->pixelBytes = pitch * h;
    job->pixels = pixels::allocate(job->pixelBytes);
    job->rows = new (std::nothrow) png_bytep[h];
    if (!job->pixels || !job->rows) png_error(png, "no memory for its pixels");
    for (png_uint_32 y = 0; y < h; ++y) job->rows[y] = job->pixels + pitch * y;
    png_read_image(png, job->rows);
    // The rest of the file (chunks after the pixels) is not read.
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
}

bool pngGuarded(png_structp png, png_infop info, PngJob* job, int maxSide, Decoded* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    pngSteps(png, info, job, maxSide, out);
    return true;
}

// --- JPEG ---

struct JpegJob {
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    int maxScans = 0;
    char why[JMSG_LENGTH_MAX + 64] = {0};
    uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
};

[[noreturn]] void jpegStop(j_common_ptr c, const char* reason) {
    auto* job = static_cast<JpegJob*>(c->client_data);
    if (!job->why[0]) setReason(job->why, sizeof job->why, reason);
    std::longjmp(job->jump, 1);
}

void jpegFail(j_common_ptr c) {
    char message[JMSG_LENGTH_MAX] = {0};
    (*c->err->format_message)(c, message);
    jpegStop(c, message);
}

// A picture cut short would be shown with grey where its end is missing: refused.
// Other warnings (stray bytes before a marker) keep what real cameras write readable.
void jpegMessage(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) jpegStop(c, "the file ends before its pixels do");
}

// Each scan costs a pass over the whole picture, whatever few bytes it takes in the file.
void jpegProgress(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    auto* job = static_cast<JpegJob*>(c->client_data);
    if (d->input_scan_number > job->maxScans) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "more than %d scans", job->maxScans);
        jpegStop(c, reason);
    }
}

void jpegSteps(j_decompress_ptr d, JpegJob* job, const uint8_t* data, size_t size, int maxSide, Decoded* out) {
    // Keeps the error manager and client data already set.
    jpeg_create_decompress(d);
    d->mem->max_memory_to_use = kMaxJpegMemory;
    job->progress.progress_monitor = jpegProgress;
    d->progress = &job->progress;
    jpeg_mem_src(d, data, static_cast<unsigned long>(size));
    jpeg_read_header(d, TRUE);
    if (d->image_width < 1 || d->image_height < 1 || d->image_width > static_cast<JDIMENSION>(maxSide) ||
        d->image_height > static_cast<JDIMENSION>(maxSide))
        jpegStop(reinterpret_cast<j_common_ptr>(d), "its size is outside the limit");
    const bool cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
    d->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(d);
    if (d->output_width != d->image_width || d->output_height != d->image_height || d->output_components != 4)
        jpegStop(reinterpret_cast<j_common_ptr>(d), "unexpected pixel layout");

    const size_t w = d->output_width, h = d->output_height, pitch = w * 4;
    job->pixelBytes = pitch * h;
    job->pixels = pixels::allocate(job->pixelBytes);
    if (!job->pixels) jpegStop(reinterpret_cast<j_common_ptr>(d), "no memory for its pixels");
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = job->pixels + pitch * d->output_scanline;
        if (jpeg_read_scanlines(d, &row, 1) != 1) jpegStop(reinterpret_cast<j_common_ptr>(d), "no more rows");
    }
    if (cmyk) {
        // Adobe writes the inks inverted; others do not.
        const bool inverted = d->saw_Adobe_marker;
        for (size_t i = 0; i < pitch * h; i += 4) {
            uint8_t* p = job->pixels + i;
            unsigned k = inverted ? p[3] : 255u - p[3];
            for (int ch = 0; ch < 3; ++ch) {
                unsigned ink = inverted ? p[ch] : 255u - p[ch];
                p[ch] = static_cast<uint8_t>(ink * k / 255u);
            }
            p[3] = 255;
        }
    }
    // Not finished: whatever follows the last row (more scans, trailing bytes) is not read.
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
}

bool jpegGuarded(j_decompress_ptr d, JpegJob* job, const uint8_t* data, size_t size, int maxSide, Decoded* out) {
    if (setjmp(job->jump)) return false;
    jpegSteps(d, job, data, size, maxSide, out);
    return true;
}

}  // namespace

bool decodePng(const uint8_t* data, size_t size, int maxSide, Decoded* out, std::string* why) {
    *out = Decoded();
    PngJob job;
    job.data = data;
    job.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && pngGuarded(png, info, &job, maxSide, out);
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    delete[] job.rows;
    if (ok) {
        out->pixels = job.pixels;
        return true;
    }
    pixels::release(job.pixels, job.pixelBytes);
    *out = Decoded();
    if (why) *why = std::string("not a readable PNG: ") + (job.why[0] ? job.why : "the decoder could not start");
    return false;
}

bool decodeJpeg(const uint8_t* data, size_t size, int maxSide, int maxScans, Decoded* out, std::string* why) {
    *out = Decoded();
    auto* job = new (std::nothrow) JpegJob();
    if (!job) {
        if (why) *why = "no memory to decode";
        return false;
    }
    job->maxScans = maxScans;
    jpeg_decompress_struct d;
    std::memset(&d, 0, sizeof d);
    d.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = jpegFail;
    job->errors.emit_message = jpegMessage;
    d.client_data = job;
    const bool ok = jpegGuarded(&d, job, data, size, maxSide, out);
    // Nothing to free when it failed before its memory manager was made.
    if (d.mem) jpeg_destroy_decompress(&d);
    if (ok) {
        out->pixels = job->pixels;
    } else {
        pixels::release(job->pixels, job->pixelBytes);
        *out = Decoded();
        if (why) *why = std::string("not a readable JPEG: ") + (job->why[0] ? job->why : "the decoder could not start");
    }
    delete job;
    return ok;
}

}  // namespace codecs
}  // namespace engine
