// HAVAL-256/5, GOST 28147-89, the package cipher stream and the password check.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "package/cipher.h"
#include "package/gost.h"
#include "package/haval.h"
#include "package/password.h"
#include "package/settings.h"

#ifdef KY_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace ky {
namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

TEST(Haval, PublishedVectors) {
  struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"},
      {"abc", "976cd6254c337969e5913b158392a2921af16fca51f5601d486e0a9de01156e7"},
  };
  for (auto& c : cases) {
    auto d = Haval256(c.text);
    EXPECT_EQ(Hex(d.data(), d.size()), c.digest) << '"' << c.text << '"';
  }
}

TEST(Haval, IncrementalEqualsOneShotAcrossBlockBoundaries) {
  std::string text(1000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 31 + 7);
  for (size_t cut : {0u, 1u, 117u, 118u, 127u, 128u, 129u, 500u}) {
    THaval256 h;
    h.Update(text.data(), cut);
    h.Update(text.data() + cut, text.size() - cut);
    EXPECT_EQ(h.Final(), Haval256(text)) << cut;
  }
}

TEST(Gost, DecryptInvertsEncrypt) {
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(0xA0 + i);
  TGost g;
  g.SetKey(key);
  uint8_t block[8] = {0, 1, 2, 3, 4, 5, 6, 7}, orig[8];
  std::memcpy(orig, block, 8);
  g.EncryptBlock(block);
  EXPECT_NE(0, std::memcmp(block, orig, 8));
  g.DecryptBlock(block);
  EXPECT_EQ(0, std::memcmp(block, orig, 8));
}

#ifdef KY_HAVE_GCRYPT
// libgcrypt's GOST 28147-89 with the GOST R 34.11-94 test parameter set (OID 1.2.643.2.2.30.0)
// as the reference.
TEST(Gost, MatchesLibgcryptWithTestParamSet) {
  ASSERT_TRUE(gcry_check_version(nullptr));
  gcry_cipher_hd_t h;
  ASSERT_EQ(0u, gcry_cipher_open(&h, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0));
  ASSERT_EQ(0u, gcry_cipher_ctl(h, GCRYCTL_SET_SBOX, const_cast<char*>("1.2.643.2.2.30.0"), 0));
  std::mt19937 gen(42);
  for (int round = 0; round < 50; ++round) {
    uint8_t key[32], block[8], ref[8];
    for (auto& b : key) b = uint8_t(gen());
    for (auto& b : block) b = uint8_t(gen());
    ASSERT_EQ(0u, gcry_cipher_setkey(h, key, 32));
    ASSERT_EQ(0u, gcry_cipher_encrypt(h, ref, 8, block, 8));
    TGost g;
    g.SetKey(key);
    g.EncryptBlock(block);
    ASSERT_EQ(Hex(block, 8), Hex(ref, 8)) << "round " << round;
  }
  gcry_cipher_close(h);
}
#endif

// The stream step by step with the block cipher: CBC for whole blocks, the encrypted chaining
// value for a partial last block, and the chain continued by the next call.
TEST(Cipher, DecryptOf13BytesThenAFollowingCall) {
  THavalDigest key = Haval256("secret");
  TGost g;
  g.SetKey(key.data());
  uint8_t cv[8];
  std::memcpy(cv, settings::kInitialBlock, 8);
  g.EncryptBlock(cv);

  uint8_t data[21];
  for (int i = 0; i < 21; ++i) data[i] = uint8_t(i * 13 + 1);
  uint8_t expect[21];
  std::memcpy(expect, data, 8);
  g.DecryptBlock(expect);
  for (int i = 0; i < 8; ++i) expect[i] ^= cv[i];
  uint8_t pad[8];
  std::memcpy(pad, data, 8);  // the chaining value is now the first cipher block
  g.EncryptBlock(pad);
  for (int i = 0; i < 5; ++i) expect[8 + i] = data[8 + i] ^ pad[i];
  // The second call starts a block again with the chaining value of the 8-byte block.
  std::memcpy(expect + 13, data + 13, 8);
  g.DecryptBlock(expect + 13);
  for (int i = 0; i < 8; ++i) expect[13 + i] ^= data[i];

  CipherInit(key);
  CipherDecrypt(data, 13);
  CipherDecrypt(data + 13, 8);
  CipherBurn();
  EXPECT_EQ(Hex(data, 21), Hex(expect, 21));
}

TEST(Cipher, EncryptIsUndoneByDecryptWithTheSameChunks) {
  std::string plain(1000, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = char(i * 7);
  const size_t chunks[] = {13, 8, 1, 100, 7, 500, 371};
  THavalDigest key = Haval256("pw");
  std::string data = plain;
  TCipherStream enc, dec;
  enc.Init(key);
  dec.Init(key);
  size_t at = 0;
  for (size_t n : chunks) {
    enc.Encrypt(&data[at], n);
    at += n;
  }
  ASSERT_NE(data, plain);
  at = 0;
  for (size_t n : chunks) {
    dec.Decrypt(&data[at], n);
    at += n;
  }
  EXPECT_EQ(data, plain);
}

TEST(Password, CheckRules) {
  const std::string hash = PasswordCheckHash("Open Sesame");
  std::string lower = hash;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, hash);
  struct {
    std::string stored, text;
    bool ok;
  } cases[] = {
      {"", "", true},                 // no password: anything goes, also nothing
      {"", "whatever", true},
      {hash, "Open Sesame", true},
      {hash, "open sesame", false},   // the password itself is exact
      {hash, "", false},
      {lower, "Open Sesame", false},  // stored digits must be upper case
  };
  for (auto& c : cases) EXPECT_EQ(CheckPassword(c.stored, c.text), c.ok) << c.stored << " / " << c.text;
  EXPECT_FALSE(PasswordRequired(""));
  EXPECT_TRUE(PasswordRequired(hash));
}

TEST(Password, HashHexIsUpperCaseHaval) {
  std::string h = HashHex("abc");
  EXPECT_EQ(h, "976CD6254C337969E5913B158392A2921AF16FCA51F5601D486E0A9DE01156E7");
  EXPECT_EQ(PasswordCheckHash("x"),
            HashHex(std::string(settings::kPasswordPrefix) + "x" + settings::kPasswordSuffix));
}

TEST(Database, EmptyFileGivesEmptyTextAndRoundTrip) {
  EXPECT_EQ(DecryptDatabase(""), "");
  const std::string xml = "<kyproject version=\"1.0\"><variables/></kyproject>";  // 51 bytes
  std::string enc = EncryptDatabase(xml);
  EXPECT_NE(enc, xml);
  EXPECT_EQ(DecryptDatabase(enc), xml);
  // The key depends on the file length: a truncated file does not decrypt to a prefix.
  std::string cut = enc.substr(0, 48);
  EXPECT_NE(DecryptDatabase(cut), xml.substr(0, 48));
}

}  // namespace
}  // namespace ky
