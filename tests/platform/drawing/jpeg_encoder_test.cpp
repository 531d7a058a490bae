/*
 * Encodes pictures drawn on the canvas, and pixel data made in the test, to JPEG, then reads them
 * back through a test decoder. The checks cover the start and end markers, the picture size,
 * colours within a tolerance and the luma quantisers. They also check that lower quality gives a
 * smaller file and which inputs the encoder refuses with JpegError.
 */
#include "platform/drawing/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawing/cairo_canvas.h"
#include "tests/support/jpeg_decoder.h"

namespace plat {
namespace {

using Decoded = testing::DecodedJpeg;

Decoded Decode(const std::string& bytes) { return testing::DecodeJpeg(bytes); }

// Channels are compared within a tolerance, since JPEG loses detail.
void ExpectNear(Color got, Color want, int tolerance) {
  EXPECT_NEAR(got.red, want.red, tolerance);
  EXPECT_NEAR(got.green, want.green, tolerance);
  EXPECT_NEAR(got.blue, want.blue, tolerance);
}

TEST(JpegEncoderTest, GraphSizedPictureDecodesToItsSizeAndColours) {
  CairoCanvas canvas(250, 155);
  canvas.GradientFillHorizontal(Rect{0, 0, 125, 155}, Color{220, 220, 240}, Color{220, 220, 240});
  canvas.SetBrushColor(Color{200, 100, 100});
  canvas.SetPenColor(Color{200, 100, 100});
  canvas.Rectangle(Rect{125, 0, 250, 80});

  const std::string jpeg = EncodeJpeg(canvas.ToRgbImage());
  ASSERT_GE(jpeg.size(), 4u);
  // FF D8 and FF D9 are the JPEG start-of-image and end-of-image markers.
  EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
  EXPECT_EQ(static_cast<unsigned char>(jpeg[jpeg.size() - 2]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(jpeg[jpeg.size() - 1]), 0xD9);

  const Decoded decoded = Decode(jpeg);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.image.width, 250);
  EXPECT_EQ(decoded.image.height, 155);
  ExpectNear(decoded.image.At(60, 77), Color{220, 220, 240}, 4);
  ExpectNear(decoded.image.At(190, 40), Color{200, 100, 100}, 4);
  // The lower right quarter was never drawn and stays white.
  ExpectNear(decoded.image.At(190, 120), Color{255, 255, 255}, 4);
  // Quality 100 quantises nothing away.
  ASSERT_EQ(decoded.luma_quantizers.size(), 64u);
  for (int q : decoded.luma_quantizers) EXPECT_EQ(q, 1);
}

TEST(JpegEncoderTest, LowerQualityIsSmaller) {
  RgbImage noise{64, 48, {}};
  // A fixed-seed linear congruential generator, keeping the high byte of each step, gives the same
  // noise on every run. Noise leaves little to compress, so quality shows in the file size.
  uint32_t state = 12345;
  for (int i = 0; i < 64 * 48 * 3; ++i) {
    state = state * 1103515245u + 12345u;
    noise.pixels.push_back(static_cast<uint8_t>(state >> 24));
  }
  const std::string best = EncodeJpeg(noise, 100);
  const std::string rough = EncodeJpeg(noise, 20);
  EXPECT_LT(rough.size(), best.size());
  EXPECT_TRUE(Decode(rough).ok);
  // Big enough to outgrow the first output buffer.
  RgbImage large{1200, 900, std::vector<uint8_t>(1200 * 900 * 3)};
  // Multiplying the index by 7919 and dropping three bits gives a varied but fixed pattern.
  for (size_t i = 0; i < large.pixels.size(); ++i) large.pixels[i] = static_cast<uint8_t>((i * 7919) >> 3);
  const Decoded decoded = Decode(EncodeJpeg(large));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.image.width, 1200);
}

TEST(JpegEncoderTest, RefusesPicturesItCannotDescribe) {
  // Refused inputs: an empty image; 11 bytes where 2 × 2 × 3 = 12 are needed; a width of 70000,
  // past the 65535 a JPEG header can hold; and quality 0 or 101.
  EXPECT_THROW(EncodeJpeg(RgbImage{}), JpegError);
  EXPECT_THROW(EncodeJpeg(RgbImage{2, 2, std::vector<uint8_t>(11)}), JpegError);
  EXPECT_THROW(EncodeJpeg(RgbImage{70000, 1, std::vector<uint8_t>(70000 * 3)}), JpegError);
  EXPECT_THROW(EncodeJpeg(RgbImage{1, 1, {0, 0, 0}}, 0), JpegError);
  EXPECT_THROW(EncodeJpeg(RgbImage{1, 1, {0, 0, 0}}, 101), JpegError);
  // A 1 by 1 picture at the default quality is accepted.
  EXPECT_TRUE(Decode(EncodeJpeg(RgbImage{1, 1, {9, 9, 9}})).ok);
}

}  // namespace
}  // namespace plat
