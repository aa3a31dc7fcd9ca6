#include "tools/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "plumbing/output_file.h"
#include "tools/cli_arguments.h"

namespace cli {
namespace {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Options as the encoders name them; what is not used is reported by FFmpeg
// only at debug level, so a missing one changes speed, never correctness.
struct EncoderOption {
  const char* encoder;
  const char* key;
  const char* value;
};
// Fast presets: encoding is the slow part of a film. The quality stays high
// for pictures with fine detail and hard edges.
constexpr EncoderOption kEncoderOptions[] = {
    {"libx264", "preset", "veryfast"},
    {"libx264", "crf", "20"},
    {"libvpx-vp9", "deadline", "realtime"},
    {"libvpx-vp9", "cpu-used", "8"},
    {"libvpx-vp9", "row-mt", "1"},
    {"libvpx-vp9", "crf", "30"},
    {"ffv1", "level", "3"},
    {"ffv1", "slicecrc", "1"},
};

constexpr int kIoBufferSize = 1 << 16;

// FFmpeg writes the film through the tool's one file writer: its bytes at a
// position of its own, which the muxers move back to fill in sizes and
// indexes where the output is a file.
struct OutputIo {
  plumbing::OutputFile* file;
  std::int64_t position = 0;
  std::int64_t size = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using IoBytes = const std::uint8_t*;
#else
using IoBytes = std::uint8_t*;
#endif

int WriteOutput(void* opaque, IoBytes bytes, int size) {
  auto& io = *static_cast<OutputIo*>(opaque);
  io.file->Write(bytes, static_cast<std::size_t>(size));
  if (!io.file->Error().empty()) return AVERROR(EIO);
  io.position += size;
  io.size = std::max(io.size, io.position);
  return size;
}

std::int64_t SeekOutput(void* opaque, std::int64_t offset, int whence) {
  auto& io = *static_cast<OutputIo*>(opaque);
  std::int64_t target = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return io.size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      target = io.position + offset;
      break;
    case SEEK_END:
      target = io.size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0 || !io.file->Seek(static_cast<std::uint64_t>(target))) return AVERROR(EIO);
  io.position = target;
  return target;
}

}  // namespace

struct VideoEncoder::Streams {
  std::string name;
  plumbing::OutputFile* output = nullptr;
  OutputIo io{};
  AVIOContext* pb = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* videoStream = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* soundStream = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* soundFrame = nullptr;
  AVPacket* packet = nullptr;
  std::vector<std::uint8_t*> converted;  // planes of resampled sound
  int convertedCapacity = 0;
  std::int64_t nextPicture = 0;
  std::int64_t nextSound = 0;
  int inputRate = 0;
  bool pictureValid = false;

  ~Streams() {
    if (!converted.empty()) av_freep(&converted[0]);
    av_packet_free(&packet);
    av_frame_free(&soundFrame);
    av_frame_free(&picture);
    if (fifo != nullptr) av_audio_fifo_free(fifo);
    swr_free(&resampler);
    sws_freeContext(scaler);
    avcodec_free_context(&sound);
    avcodec_free_context(&video);
    avformat_free_context(format);
    if (pb != nullptr) {
      av_freep(&pb->buffer);
      avio_context_free(&pb);
    }
  }

  // The system's reason where the file refused a write, else FFmpeg's.
  [[noreturn]] void WriteFailed(int code) const {
    const std::string reason = output->Error();
    throw Failure{"cannot write '" + name + "': " + (reason.empty() ? ErrorText(code) : reason)};
  }

  // Every packet the encoder has ready, into the file.
  void Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      if (got < 0) throw Failure{"encoding '" + name + "' failed: " + ErrorText(got)};
      // Each video packet is one frame; without its length an MP4 file's edit
      // list ends at the last frame's start and players drop that frame.
      if (codec == video && packet->duration == 0) packet->duration = 1;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = av_interleaved_write_frame(format, packet);
      if (written < 0) WriteFailed(written);
    }
  }

  void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) throw Failure{"encoding '" + name + "' failed: " + ErrorText(sent)};
    Drain(codec, stream);
  }

  // Whole codec frames of sound from the queue; at the end the rest too.
  void EncodeQueuedSound(bool last) {
    const int size = sound->frame_size > 0 ? sound->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= size || (last && av_audio_fifo_size(fifo) > 0)) {
      const int count = std::min(size, av_audio_fifo_size(fifo));
      av_frame_unref(soundFrame);
      soundFrame->format = sound->sample_fmt;
      soundFrame->sample_rate = sound->sample_rate;
      soundFrame->nb_samples = count;
      if (av_channel_layout_copy(&soundFrame->ch_layout, &sound->ch_layout) < 0 ||
          av_frame_get_buffer(soundFrame, 0) < 0) {
        throw Failure{"out of memory for the sound of '" + name + "'"};
      }
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(soundFrame->data), count);
      soundFrame->pts = nextSound;
      nextSound += count;
      Encode(sound, soundStream, soundFrame);
    }
  }

  // Resampled into the encoder's format and rate, then queued (input
  // nullptr: what the resampler still holds).
  void QueueSound(const std::int16_t* interleaved, int frames) {
    const int room = swr_get_out_samples(resampler, frames);
    if (room > convertedCapacity) {
      if (!converted.empty()) av_freep(&converted[0]);
      converted.assign(static_cast<std::size_t>(sound->ch_layout.nb_channels), nullptr);
      if (av_samples_alloc(converted.data(), nullptr, sound->ch_layout.nb_channels, room,
                           sound->sample_fmt, 0) < 0) {
        throw Failure{"out of memory for the sound of '" + name + "'"};
      }
      convertedCapacity = room;
    }
    const auto* input = reinterpret_cast<const std::uint8_t*>(interleaved);
    const int made = swr_convert(resampler, converted.data(), convertedCapacity,
                                 interleaved ? &input : nullptr, frames);
    if (made < 0) throw Failure{"converting the sound failed: " + ErrorText(made)};
    if (made > 0 &&
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted.data()), made) < made) {
      throw Failure{"out of memory for the sound of '" + name + "'"};
    }
  }
};

namespace {

AVCodecContext* OpenEncoder(const char* encoderName, const char* shownName,
                            const std::function<void(AVCodecContext*, const AVCodec*)>& set,
                            AVFormatContext* format, const std::string& what) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (codec == nullptr) {
    throw Failure{std::string("the installed FFmpeg libraries have no ") + shownName +
                  " encoder (" + encoderName + ")"};
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) throw Failure{"out of memory opening the encoder"};
  set(context, codec);
  if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const EncoderOption& option : kEncoderOptions) {
    if (std::strcmp(option.encoder, encoderName) == 0)
      av_dict_set(&options, option.key, option.value, 0);
  }
  const int opened = avcodec_open2(context, codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    avcodec_free_context(&context);
    throw Failure{std::string("the ") + shownName + " encoder refuses " + what + ": " +
                  ErrorText(opened)};
  }
  return context;
}

AVStream* AddStream(AVFormatContext* format, AVCodecContext* codec) {
  AVStream* stream = avformat_new_stream(format, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
    throw Failure{"out of memory adding a stream"};
  }
  stream->time_base = codec->time_base;
  return stream;
}

}  // namespace

VideoEncoder::VideoEncoder(plumbing::OutputFile& output, const VideoFormat& format, int width,
                           int height, int fps, bool withSound, int sampleRate)
    : s_(std::make_unique<Streams>()) {
  Streams& s = *s_;
  s.name = output.Path();
  s.output = &output;
  s.io.file = &output;
  s.inputRate = sampleRate;
  const bool seekable = output.Seekable();
  if (!seekable && format.needsSeeking) {
    throw Failure{std::string("cannot write a ") + format.extension + " film to '" + s.name +
                  "', which is a pipe or a device: the file must be gone back over at the end" +
                  " (a .mkv or .webm film can be written there)"};
  }
  // Only errors, and ours say them: the library's own lines stay unprinted.
  av_log_set_level(AV_LOG_QUIET);
  // The muxer reads back what it wrote by this name (an MP4 file moves its
  // index to the front), so it is the file being written, named as a file.
  const std::string url = "file:" + output.WrittenPath();
  const AVOutputFormat* muxer = av_guess_format(format.muxer, nullptr, nullptr);
  if (muxer == nullptr ||
      avformat_alloc_output_context2(&s.format, muxer, nullptr, url.c_str()) < 0) {
    throw Failure{std::string("the installed FFmpeg libraries cannot write ") + format.extension +
                  " files"};
  }

  const AVPixelFormat pixelFormat = format.yuv420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0;
  const std::string size =
      std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(fps) + " fps";
  s.video = OpenEncoder(
      format.videoEncoder, format.videoName,
      [&](AVCodecContext* c, const AVCodec*) {
        c->width = width;
        c->height = height;
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        c->pix_fmt = pixelFormat;
        if (format.yuv420) {
          // Tagged as converted, so players turn it back into the same colours.
          c->colorspace = AVCOL_SPC_BT709;
          c->color_primaries = AVCOL_PRI_BT709;
          c->color_trc = AVCOL_TRC_BT709;
          c->color_range = AVCOL_RANGE_MPEG;
        }
      },
      s.format, size);
  s.videoStream = AddStream(s.format, s.video);

  if (withSound) {
    const std::string what = "16-bit stereo sound";
    s.sound = OpenEncoder(
        format.audioEncoder, format.audioName,
        [&](AVCodecContext* c, const AVCodec* codec) {
          // The synthesis rate where the encoder takes it (Opus only takes 48 kHz).
          c->sample_rate = 48000;
          for (const int* rate = codec->supported_samplerates; rate && *rate; ++rate) {
            if (*rate == sampleRate) c->sample_rate = sampleRate;
          }
          if (codec->supported_samplerates == nullptr) c->sample_rate = sampleRate;
          c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
          const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
          av_channel_layout_copy(&c->ch_layout, &stereo);
          c->time_base = AVRational{1, c->sample_rate};
          if (!format.lossless) c->bit_rate = 160000;
        },
        s.format, what);
    s.soundStream = AddStream(s.format, s.sound);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&s.resampler, &s.sound->ch_layout, s.sound->sample_fmt,
                            s.sound->sample_rate, &stereo, AV_SAMPLE_FMT_S16, sampleRate, 0,
                            nullptr) < 0 ||
        swr_init(s.resampler) < 0) {
      throw Failure{"cannot convert the sound for the " + std::string(format.audioName) +
                    " encoder"};
    }
    s.fifo = av_audio_fifo_alloc(s.sound->sample_fmt, s.sound->ch_layout.nb_channels, 4096);
    s.soundFrame = av_frame_alloc();
    if (s.fifo == nullptr || s.soundFrame == nullptr) throw Failure{"out of memory for the sound"};
  }

  if (format.yuv420) {
    s.scaler = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (s.scaler == nullptr) throw Failure{"cannot convert a " + size + " picture"};
    // Full-range RGB in, studio-range BT.709 out, as tagged above.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(s.scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1, bt709, 0, 0, 1 << 16,
                             1 << 16);
  }
  s.picture = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (s.picture == nullptr || s.packet == nullptr) throw Failure{"out of memory for the film"};

  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer != nullptr) {
    s.pb = avio_alloc_context(buffer, kIoBufferSize, 1, &s.io, nullptr, WriteOutput,
                              seekable ? SeekOutput : nullptr);
  }
  if (s.pb == nullptr) {
    av_free(buffer);
    throw Failure{"out of memory for the film"};
  }
  s.format->pb = s.pb;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* muxerOptions = nullptr;
  // The index at the front: a browser plays the film while it loads.
  if (std::strcmp(format.muxer, "mp4") == 0)
    av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
  const int header = avformat_write_header(s.format, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (header < 0) s.WriteFailed(header);
}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::AddFrame(const std::uint32_t* pixels, bool unchanged) {
  Streams& s = *s_;
  AVFrame* frame = s.picture;
  if (!unchanged || !s.pictureValid) {
    // The encoder may still hold the last picture: write into a buffer of our own.
    if (!s.pictureValid || !av_frame_is_writable(frame)) {
      av_frame_unref(frame);
      frame->format = s.video->pix_fmt;
      frame->width = s.video->width;
      frame->height = s.video->height;
      if (av_frame_get_buffer(frame, 0) < 0) throw Failure{"out of memory for a frame"};
    }
    const int width = s.video->width;
    const int height = s.video->height;
    // Bottom row first in the image, top row first in the film: read upwards.
    const std::uint32_t* top = pixels + static_cast<std::size_t>(height - 1) * width;
    if (s.scaler != nullptr) {
      const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(top)};
      const int stride[1] = {-4 * width};
      sws_scale(s.scaler, source, stride, 0, height, frame->data, frame->linesize);
    } else {
      // Lossless: the pixels as they are, only turned the right way up.
      for (int row = 0; row < height; ++row) {
        std::memcpy(frame->data[0] + static_cast<std::size_t>(row) * frame->linesize[0],
                    top - static_cast<std::size_t>(row) * width,
                    4 * static_cast<std::size_t>(width));
      }
    }
    s.pictureValid = true;
  }
  frame->pts = s.nextPicture++;
  s.Encode(s.video, s.videoStream, frame);
}

void VideoEncoder::AddSound(const std::int16_t* interleaved, int frames) {
  Streams& s = *s_;
  if (s.sound == nullptr || frames <= 0) return;
  s.QueueSound(interleaved, frames);
  s.EncodeQueuedSound(false);
}

void VideoEncoder::Finish() {
  Streams& s = *s_;
  if (s.sound != nullptr) {
    s.QueueSound(nullptr, 0);
    s.EncodeQueuedSound(true);
    s.Encode(s.sound, s.soundStream, nullptr);
  }
  s.Encode(s.video, s.videoStream, nullptr);
  const int trailer = av_write_trailer(s.format);
  if (trailer < 0) s.WriteFailed(trailer);
  avio_flush(s.pb);
  if (s.pb->error < 0) s.WriteFailed(s.pb->error);
}

}  // namespace cli
