// SPDX-License-Identifier: MIT
// zolt key: what it makes, shows and says of keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/zolt_program.h"

namespace {

using libsec::test::has;
using libsec::test::outcome;

class ZoltKey : public libsec::test::zolt_program {};

TEST_F(ZoltKey, KeyGenerateMakesBothFiles) {
  ::umask(0);  // even then
  outcome made = run({"key", "generate", "keys"});
  EXPECT_EQ(made.exit, 0) << made.err;
  EXPECT_TRUE(has(made.out, "keys/private.pem")) << made.out;
  EXPECT_EQ(mode(folder_ + "/keys"), 0700U);
  EXPECT_EQ(mode(folder_ + "/keys/private.pem"), 0600U);
  EXPECT_EQ(read(folder_ + "/keys/publickeys.dat").size(), 286U);
  EXPECT_TRUE(has(read(folder_ + "/keys/private.pem"), "-----BEGIN PRIVATE KEY-----"));
  EXPECT_FALSE(has(made.out + made.err, "BEGIN"));
}

TEST_F(ZoltKey, KeyShowWritesTheDevicesFileFromEitherHalf) {
  ASSERT_EQ(run({"key", "generate", "keys", "-q"}).exit, 0);
  std::string text = read(folder_ + "/keys/publickeys.dat");
  outcome shown = run({"key", "show", "keys/private.pem"});
  EXPECT_EQ(shown.exit, 0);
  EXPECT_EQ(shown.out, text);
  EXPECT_TRUE(has(shown.err, "fingerprint ")) << shown.err;
  ASSERT_EQ(std::system(
                ("openssl pkey -in " + folder_ + "/keys/private.pem -pubout -out " + folder_ + "/public.pem").c_str()),
            0);
  outcome public_half = run({"key", "show", "public.pem"});
  EXPECT_EQ(public_half.out, text);
  EXPECT_EQ(public_half.err, shown.err);
  outcome object = run({"key", "show", "public.pem", "--json"});
  EXPECT_EQ("fingerprint " + nlohmann::json::parse(object.out)["fingerprint"].get<std::string>() + "\n", shown.err);
  EXPECT_EQ(run({"key", "show", "keys/publickeys.dat"}).exit, 3);
}

TEST_F(ZoltKey, KeyCheckAcceptsWhatGenerateMakes) {
  ASSERT_EQ(run({"key", "generate", "keys", "-q"}).exit, 0);
  outcome checked = run({"key", "check", "keys/publickeys.dat"});
  EXPECT_EQ(checked.exit, 0);
  EXPECT_TRUE(has(checked.out, "\ngood: ")) << checked.out;
  EXPECT_TRUE(has(checked.out, run({"key", "show", "keys/private.pem"}).err)) << checked.out;
}

TEST_F(ZoltKey, KeyCheckTellsWhatFollows) {
  std::string modulus = "PublicKeyN=" + std::string(256, 'd');
  write("crlf", modulus + "\r\nPublicKeyE=010001\r\n");
  outcome checked = run({"key", "check", "crlf"});
  EXPECT_EQ(checked.exit, 3);
  EXPECT_TRUE(has(checked.out, "WITHOUT PROTECTION")) << checked.out;
  EXPECT_TRUE(has(checked.out, "carriage return")) << checked.out;
  write("small", modulus + "\nPublicKeyE=000003\n");
  checked = run({"key", "check", "small"});
  EXPECT_TRUE(has(checked.out, "  proof    a signature")) << checked.out;
  EXPECT_TRUE(has(checked.out, "  loads    exponent 000003 (hex), modulus dddddd")) << checked.out;
  checked = run({"key", "check", "small", "--json"});
  EXPECT_EQ(checked.exit, 3);
  EXPECT_EQ(nlohmann::json::parse(checked.out)["verdict"], "forgeable");
  checked = run({"key", "check", "not-there"});
  EXPECT_EQ(checked.exit, 3);
  EXPECT_TRUE(has(checked.err, "WITHOUT PROTECTION")) << checked.err;
}

TEST_F(ZoltKey, KeyGenerateOverwritesWithForceOnly) {
  ASSERT_EQ(run({"key", "generate", "keys"}).exit, 0);
  std::string first = read(folder_ + "/keys/private.pem");
  outcome again = run({"key", "generate", "keys"});
  EXPECT_EQ(again.exit, 3);
  EXPECT_TRUE(has(again.err, "private.pem exists")) << again.err;
  EXPECT_TRUE(has(again.err, "--force")) << again.err;
  EXPECT_EQ(read(folder_ + "/keys/private.pem"), first);
  EXPECT_EQ(run({"key", "generate", "keys", "--force"}).exit, 0);
  EXPECT_NE(read(folder_ + "/keys/private.pem"), first);
}

TEST_F(ZoltKey, KeyGenerateSaysWhyAFolderCannotBeMade) {
  outcome made = run({"key", "generate", "no/such/folder"});
  EXPECT_EQ(made.exit, 3);
  EXPECT_TRUE(has(made.err, "No such file or directory")) << made.err;
}

}  // namespace
