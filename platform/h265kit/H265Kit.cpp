/*
 * Wraps libde265 behind a C handle API. Create checks the parameters, makes a decoder context and,
 * if asked, starts worker threads. Decode pushes one Annex-B access unit with its timestamp, marks
 * the end of the frame, and runs the decoder until it waits for input. It keeps only the newest
 * picture that came out, drains the warnings, and maps that picture onto the planar output. The
 * handle keeps a copy of the creation parameters, which supply the size limits, the log callback
 * and the channel number used in every log line. Delete frees the context and then the handle.
 */
#include "H265Kit.h"

#include <libde265/de265.h>

#include <cstdarg>
#include <cstdio>
#include <new>

// The context is owned by the handle and freed only in H265KIT_Delete. params is copied at
// creation, so the caller's struct need not outlive the call.
struct H265KIT_Handle_
{
    de265_decoder_context* context = nullptr;
    H265KIT_CreateParams params;
};

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;
constexpr int kMaxThreads = 16;
// The number of decode steps one call may take before the stream is treated as stuck.
constexpr int kMaxDecodeSteps = 1 << 16;

// Random-access (IRAP) NAL unit types.
constexpr int kFirstKeyUnit = 16;
constexpr int kLastKeyUnit = 23;

// Formats into a fixed 256-byte buffer, so longer messages are truncated by vsnprintf before they
// reach the callback.
__attribute__((format(printf, 3, 4))) void Log(const H265KIT_Handle_& decoder, int level, const char* format,
                                               ...)
{
    if (decoder.params.log == nullptr) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    decoder.params.log(level, text, decoder.params.logUser);
}

bool ValidParams(const H265KIT_CreateParams& p)
{
    return p.maxWidth >= kMinSide && p.maxWidth <= kMaxSide && p.maxHeight >= kMinSide &&
           p.maxHeight <= kMaxSide && p.threads >= 0 && p.threads <= kMaxThreads;
}

// Checks only the first bytes of the buffer for a 3- or 4-byte start code. A length below 3 always
// fails, so empty input is a stream error.
bool StartsWithStartCode(const std::uint8_t* data, int length)
{
    return (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) ||
           (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
}

// Empties the warning queue; true when it held any.
bool TakeWarnings(const H265KIT_Handle_& decoder)
{
    bool any = false;
    // Pulls warnings until the library answers DE265_OK, so each call starts with an empty queue.
    for (de265_error w = de265_get_warning(decoder.context); w != DE265_OK;
         w = de265_get_warning(decoder.context)) {
        Log(decoder, 2, "H265KIT channel %d: %s", decoder.params.channel, de265_get_error_text(w));
        any = true;
    }
    return any;
}

// Decodes what was pushed and takes the newest picture that came out (null
// when none did); older ones are dropped, as one picture is handed out per
// call, and taking them keeps the decoder going. *ok turns false on a
// stream error.
const de265_image* DecodePushed(const H265KIT_Handle_& decoder, bool* ok)
{
    const de265_image* newest = nullptr;
    for (int step = 0;; ++step) {
        // Each step decodes one unit; no access unit needs this many, so a
        // decoder that keeps asking for more is stuck on damaged data.
        if (step == kMaxDecodeSteps) {
            *ok = false;
            break;
        }
        int more = 0;
        const de265_error error = de265_decode(decoder.context, &more);
        bool took = false;
        // Every finished picture is taken in every step to free the decoder's buffers; each one
        // overwrites newest, so only the last survives.
        while (const de265_image* picture = de265_get_next_picture(decoder.context)) {
            newest = picture;
            took = true;
        }
        // All pushed data has been consumed, which is the normal end of a call.
        if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
        if (error == DE265_ERROR_IMAGE_BUFFER_FULL) {
            // Taking pictures in this step freed buffer room, so decoding is retried. With nothing
            // taken there is no progress, and the call ends as a stream error.
            if (took) continue;
            *ok = false;
            break;
        }
        // Other errors are logged and flagged, but decoding goes on while the library reports more
        // work, so it can get past the damaged part of the unit.
        if (!de265_isOK(error)) {
            Log(decoder, 1, "H265KIT channel %d: %s", decoder.params.channel, de265_get_error_text(error));
            *ok = false;
        }
        if (more == 0) break;
    }
    return newest;
}

int FillOutput(const H265KIT_Handle_& decoder, const de265_image* picture, H265KIT_Output& output)
{
    const int width = de265_get_image_width(picture, 0);
    const int height = de265_get_image_height(picture, 0);
    // Checked against the caller's limit from the creation parameters, not against the kit's own
    // 8192 bound.
    if (width > decoder.params.maxWidth || height > decoder.params.maxHeight) {
        Log(decoder, 1, "H265KIT channel %d: picture %dx%d above the limit %dx%d", decoder.params.channel,
            width, height, decoder.params.maxWidth, decoder.params.maxHeight);
        return H265KIT_ERR_PICTURE;
    }
    if (de265_get_chroma_format(picture) != de265_chroma_420 || de265_get_bits_per_pixel(picture, 0) != 8 ||
        de265_get_bits_per_pixel(picture, 1) != 8) {
        Log(decoder, 1, "H265KIT channel %d: picture is not 8-bit 4:2:0", decoder.params.channel);
        return H265KIT_ERR_PICTURE;
    }
    int vStride = 0;
    output.y = de265_get_image_plane(picture, 0, &output.yStride);
    output.u = de265_get_image_plane(picture, 1, &output.uvStride);
    output.v = de265_get_image_plane(picture, 2, &vStride);
    // The output has a single chroma stride, so differing U and V strides are refused, and the
    // partly filled output is reset to its empty defaults.
    if (vStride != output.uvStride) {
        output = H265KIT_Output{};
        return H265KIT_ERR_PICTURE;
    }
    int unitType = 0;
    // The picture's NAL unit type decides the frame type: for example, type 19 lies in 16..23 and
    // gives a key frame, while type 1 does not.
    de265_get_image_NAL_header(picture, &unitType, nullptr, nullptr, nullptr);
    output.kind = H265KIT_PICTURE;
    output.frameType =
        unitType >= kFirstKeyUnit && unitType <= kLastKeyUnit ? H265KIT_FRAME_KEY : H265KIT_FRAME_OTHER;
    output.width = width;
    output.height = height;
    output.timestamp = de265_get_image_PTS(picture);
    return H265KIT_OK;
}

} // namespace

int H265KIT_Create(const H265KIT_CreateParams* params, H265KIT_Handle* decoder)
{
    // The handle is cleared before the other checks, so any failure leaves the caller with null
    // rather than a stale value.
    if (decoder == nullptr) return H265KIT_ERR_PARAM;
    *decoder = nullptr;
    if (params == nullptr || !ValidParams(*params)) return H265KIT_ERR_PARAM;
    auto* made = new (std::nothrow) H265KIT_Handle_;
    if (made == nullptr) return H265KIT_ERR_MEMORY;
    made->params = *params;
    made->context = de265_new_decoder();
    if (made->context == nullptr) {
        delete made;
        return H265KIT_ERR_MEMORY;
    }
    // If the threads cannot start, H265KIT_Delete frees both the context and the handle.
    if (params->threads > 0 && !de265_isOK(de265_start_worker_threads(made->context, params->threads))) {
        H265KIT_Delete(made);
        return H265KIT_ERR_MEMORY;
    }
    Log(*made, 2, "H265KIT channel %d: decoder for %dx%d, %d threads", params->channel, params->maxWidth,
        params->maxHeight, params->threads);
    *decoder = made;
    return H265KIT_OK;
}

int H265KIT_Decode(H265KIT_Handle decoder, const H265KIT_Input* input, H265KIT_Output* output)
{
    if (decoder == nullptr || input == nullptr || output == nullptr || input->data == nullptr ||
        input->length < 0)
        return H265KIT_ERR_PARAM;
    *output = H265KIT_Output{};
    // Checked before pushing, so data without a start code never reaches the decoder.
    if (!StartsWithStartCode(input->data, input->length)) return H265KIT_ERR_STREAM;
    if (!de265_isOK(de265_push_data(decoder->context, input->data, input->length, input->timestamp, nullptr)))
        return H265KIT_ERR_MEMORY;
    // Marks the pushed unit as complete, so the decoder can finish it without waiting for the next
    // unit's start code.
    de265_push_end_of_frame(decoder->context);
    bool decoded = true;
    const de265_image* picture = DecodePushed(*decoder, &decoded);
    // Warnings are taken on every call so they do not carry over. In a call without a picture, any
    // warning turns the result into a stream error.
    const bool warned = TakeWarnings(*decoder);
    // A picture is handed out even when this call also saw errors or warnings; the result then
    // depends only on FillOutput.
    if (picture != nullptr) return FillOutput(*decoder, picture, *output);
    // No picture with no error and no warning gives H265KIT_OK with the output still of kind
    // H265KIT_NONE.
    return decoded && !warned ? H265KIT_OK : H265KIT_ERR_STREAM;
}

int H265KIT_Delete(H265KIT_Handle decoder)
{
    if (decoder == nullptr) return H265KIT_OK;
    de265_free_decoder(decoder->context);
    delete decoder;
    return H265KIT_OK;
}
