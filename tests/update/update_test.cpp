/*
 * Checks how updates are found, verified and installed: version order, manifest reading, address
 * rules, minisign signatures, then whole installs over loopback. The plain tests feed single
 * functions with tables of good and bad input. The install tests share a fixture that serves a
 * manifest and a package signed with a fresh key; its fields steer what the server sends, so a
 * test sets them first and then runs check and download in one go. Results are read from disk: the
 * program's text and permissions, the number of entries in its folder, and what the program writes
 * when started in a forked child.
 */
#include "update/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <compare>
#include <cstring>
#include <fstream>
#include <sstream>

#include "trade2/mock_server.h"
#include "update/minisign.h"
#include "update/version.h"
#include "support/files.h"

namespace morvi::update {
namespace {

namespace fs = std::filesystem;

std::string b64(std::string_view bin) {
  std::string out(sodium_base64_encoded_len(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The length libsodium reports includes room for the terminating NUL, which must not end up
  // inside the key and signature texts built from this.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A key pair and a signer in minisign's formats, made for the test.
struct TestKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // The literal only fixes the length at eight bytes; the constructor overwrites it with random
  // ones, so two keys practically never share an id unless a test copies it.
  std::string id = "12345678";

  TestKey() {
    // sodium_init returns 1 when the library is already set up, which happens with the second key
    // of a test, so only a negative result is a failure.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
    randombytes_buf(id.data(), id.size());
  }
  std::string key_file() const {
    // The raw key is 2 bytes of tag, 8 of id and 32 of public key, 42 in all, before Base64.
    std::string raw = "Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return "untrusted comment: minisign public key\n" + b64(raw) + "\n";
  }
  std::string sign_raw(std::string_view msg) const {
    unsigned char sig[crypto_sign_BYTES];
    // The length output may be null because a detached signature is crypto_sign_BYTES long here.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }
  // `prehashed`: the "ED" form over the BLAKE2b-512 hash; else legacy "Ed".
  std::string sign(std::string_view data, bool prehashed = true, std::string comment = "timestamp:1\tfile:pkg") const {
    std::string sig;
    if (prehashed) {
      // BYTES_MAX is 64, which gives the 512-bit hash; a shorter buffer would yield a different
      // hash, not a prefix of this one.
      unsigned char h[crypto_generichash_BYTES_MAX];
      crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      sig = sign_raw(std::string_view(reinterpret_cast<const char*>(h), sizeof h));
    } else {
      sig = sign_raw(data);
    }
    // The second signature covers the first signature's bytes followed by the comment, without the
    // tag and key id. That ties the comment to this one package: neither can be swapped alone.
    const std::string global = sign_raw(sig + comment);
    return "untrusted comment: signature from minisign secret key\n" + b64((prehashed ? "ED" : "Ed") + id + sig) +
           "\ntrusted comment: " + comment + "\n" + b64(global) + "\n";
  }
};

TEST(Version, SemanticOrder) {
  // Each entry must sort below its right neighbour. Numeric parts compare as numbers, so beta.2
  // precedes beta.11, and a pre-release precedes its release, so 0.2.0-rc.1 precedes 0.2.0.
  const char* ascending[] = {"0.1.9",        "0.1.10",        "0.2.0-alpha", "0.2.0-alpha.1", "0.2.0-alpha.beta",
                             "0.2.0-beta.2", "0.2.0-beta.11", "0.2.0-rc.1",  "0.2.0",         "1.0.0",
                             "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    auto a = parse_version(ascending[i]), b = parse_version(ascending[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(std::is_lt(compare(*a, *b)));
    // Comparing the other way round as well catches an order that is not antisymmetric.
    EXPECT_TRUE(std::is_gt(compare(*b, *a)));
  }
  // Build metadata takes no part in the order, and a leading "v" is accepted.
  EXPECT_TRUE(std::is_eq(compare(*parse_version("1.2.3+build.7"), *parse_version("v1.2.3"))));
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01", "1.2.3+"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Manifest, OffersOnlyNewerVersionsForThisPlatform) {
  const std::string entry = R"({"url":"https://h/pkg","signature":"sig"})";
  // Builds a manifest with a single platform entry, so a version or a platform can be varied
  // alone.
  auto manifest = [&](std::string version, std::string platform = "linux-x86_64") {
    return R"({"version":")" + version + R"(","notes":"n","pub_date":"2026-12-01T00:00:00Z","platforms":{")" +
           platform + R"(":)" + entry + "}}";
  };
  auto offer = read_manifest(manifest("0.2.0"), "0.1.10", "linux-x86_64");
  ASSERT_TRUE(offer && *offer);
  EXPECT_EQ((*offer)->version, "0.2.0");
  EXPECT_EQ((*offer)->url, "https://h/pkg");
  EXPECT_EQ((*offer)->signature, "sig");
  EXPECT_EQ((*offer)->notes, "n");

  struct Case {
    std::string body;
    bool offered;
    bool error;
  };
  // Three outcomes are told apart: an error, a readable manifest with nothing to offer, and an
  // offer. With 0.1.10 installed, 0.1.11-beta is offered because 0.1.11 is already higher, while
  // 0.1.10-rc.1 is not, being older than 0.1.10 itself. A missing platform is no error, but an
  // entry without a signature is.
  const Case cases[] = {
      {manifest("0.1.10"), false, false},
      {manifest("0.1.9"), false, false},
      {manifest("0.1.11-beta"), true, false},
      {manifest("0.1.10-rc.1"), false, false},
      {manifest("9.0.0", "windows-x86_64"), false, false},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":)" + entry + "}}", true, false},
      {"not json", false, true},
      {"[]", false, true},
      {R"({"platforms":{}})", false, true},
      {R"({"version":"soon","platforms":{}})", false, true},
      {R"({"version":"0.2.0"})", false, true},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})", false, true},
      {R"({"version":"0.2.0","notes":5,"platforms":{"linux-x86_64":)" + entry + "}}", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = read_manifest(c.body, "0.1.10", "linux-x86_64");
    // The optional inside may be looked at only when the result holds a value, hence the check on
    // r below.
    ASSERT_EQ(!r, c.error) << (r ? "" : r.error());
    if (r) {
      EXPECT_EQ(r->has_value(), c.offered);
    }
  }
  // A million levels deep: refused before it is read.
  const std::string deep =
      R"({"version":"9.9.9","platforms":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
  EXPECT_EQ(read_manifest(deep, "0.1.10", "linux-x86_64").error(), "bad manifest: nested deeper than 128 levels");
}

TEST(Endpoint, HttpsOrLoopbackHttpOnly) {
  for (const char* ok : {"https://halvane.app/updates/latest.json", "http://127.0.0.1:8080/u.json",
                         "http://localhost/u", "http://[::1]:9/u", "HTTPS://Example.org"})
    EXPECT_TRUE(endpoint_allowed(ok)) << ok;
  // The second entry merely begins with the loopback address and is a different host. User
  // information before the host is refused even with https.
  for (const char* bad : {"http://example.org/u", "http://127.0.0.1.evil.org/u", "ftp://127.0.0.1/u",
                          "https://user:pw@h/u", "http://a@127.0.0.1/u", "file:///etc/passwd", "", "https://"})
    EXPECT_FALSE(endpoint_allowed(bad)) << bad;
}

TEST(Minisign, VerifiesBothFormsAndRefusesEveryTamperedPart) {
  TestKey key, other;
  const std::string data = "the new program\n";
  auto pk = parse_public_key(b64(key.key_file()));  // as configured: Base64 of the key file
  ASSERT_TRUE(pk) << pk.error();
  EXPECT_TRUE(parse_public_key(key.key_file()));
  EXPECT_FALSE(parse_public_key("RWQ"));

  EXPECT_TRUE(verify(*pk, key.sign(data), data));
  EXPECT_TRUE(verify(*pk, key.sign(data, false), data));
  EXPECT_TRUE(verify(*pk, b64(key.sign(data)), data));  // the signature file as Base64 text

  std::string flipped = data;
  // Flips the lowest bit of the fourth byte, turning the space after "the" into "!", so the length
  // stays the same and only the content differs.
  flipped[3] ^= 1;
  auto r = verify(*pk, key.sign(data), flipped);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "signature does not match");

  // The key id is compared before the signature, which gives this case its own message; the next
  // case copies the id to get past that comparison.
  r = verify(*pk, other.sign(data), data);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "signed with another key");

  // Another key that happens to carry the same key id.
  other.id = key.id;
  r = verify(*pk, other.sign(data), data);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "signature does not match");

  // The trusted comment changed after signing.
  std::string sig = key.sign(data);
  auto at = sig.find("timestamp:1");
  // The replacement has the same length and leaves the package signature valid, so only the
  // signature over the comment can fail.
  sig.replace(at, 11, "timestamp:2");
  r = verify(*pk, sig, data);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "trusted comment signature does not match");

  EXPECT_FALSE(verify(*pk, "untrusted comment: x\nAAAA\n", data));
}

using test::file_text;

void write_file(const fs::path& p, const std::string& text, fs::perms perms) {
  // The temporary stream is closed at the end of this statement, so the text is on its way to the
  // file before the permissions change. Linux also refuses to execute a file that is still open
  // for writing.
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, perms);
}

// An update server on loopback, a stand-in program in a temporary folder and
// the updater between them.
struct InstallFixture : ::testing::Test {
  TestKey key;
  // The process id and test name keep tests that run in parallel out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("morvi-update-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path exe = dir / "morvi-overlay";
  fs::path marker = dir / "ran";
  // The script writes its own name for itself and its arguments to "ran" in its own folder, which
  // shows afterwards which program ran and with what.
  std::string old_program = "#!/bin/sh\necho old \"$@\" > \"$(dirname \"$0\")/ran\"\n";
  std::string new_program = "#!/bin/sh\necho new \"$@\" > \"$(dirname \"$0\")/ran\"\n";
  std::string package = new_program;
  std::string signature;
  enum class Serve { whole, no_length, cut_off, missing, redirect } serve = Serve::whole;
  std::string package_url;  // the manifest's package address; empty: this server's /pkg
  std::string redirect_to;  // where /pkg sends Serve::redirect
  // Declared last so that it is destroyed first: its destructor joins the server thread while the
  // fields the handler reads still exist. The handler reads them at each request, so changes made
  // between installs take effect.
  test::MockServer server{[this](const test::SeenRequest& req, httplib::Response& res) {
    if (req.target == "/latest.json") {
      nlohmann::json m = {
          {"version", "0.2.0"},
          {"platforms",
           {{platform_key(),
             {{"url", package_url.empty() ? server.base("/pkg") : package_url}, {"signature", signature}}}}}};
      res.set_content(m.dump(), "application/json");
    } else if (req.target == "/pkg") {
      // The server may still be sending once the client has given up and the
      // test has moved on to its next package: it sends its own copy.
      auto body = std::make_shared<const std::string>(package);
      switch (serve) {
        case Serve::whole:
          res.set_content(*body, "application/octet-stream");
          break;
        case Serve::no_length:
          // A chunked answer carries no Content-Length, so the client cannot know the size
          // beforehand.
          res.set_chunked_content_provider("application/octet-stream", [body](std::size_t, httplib::DataSink& sink) {
            sink.write(body->data(), body->size());
            sink.done();
            return true;
          });
          break;
        case Serve::cut_off:
          // Promises 1000 bytes more than the package has. The first call sends half of it; the
          // next, at a non-zero offset, returns false, which ends the connection early.
          res.set_content_provider(body->size() + 1000, "application/octet-stream",
                                   [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) sink.write(body->data(), body->size() / 2);
                                     return offset == 0;
                                   });
          break;
        case Serve::missing:
          res.status = 404;
          break;
        case Serve::redirect:
          res.set_redirect(redirect_to, 302);
          break;
      }
    } else if (req.target == "/pkg2") {
      // Sends the package whatever `serve` says, since it is the target of the redirect and must
      // not redirect again.
      res.set_content(package, "application/octet-stream");
    } else {
      res.status = 404;
    }
  }};

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(exe, old_program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    signature = key.sign(package);
  }
  void TearDown() override {
    // One test takes away write permission on the folder, without which its entries could not be
    // removed.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }

  Updater updater() {
    UpdaterConfig cfg{.endpoint = server.base("/latest.json"),
                      .public_key = b64(key.key_file()),
                      .current_version = "0.1.10",
                      .executable = exe};
    auto client = net::HttpClient::make(update_http_options(std::chrono::seconds(5), std::size_t{64} << 20));
    // ASSERT macros return without a value and so cannot be used in a function that returns an
    // Updater.
    if (!client) std::abort();
    return Updater(cfg, *client, *client);
  }

  // Folds a failed check, a missing offer and a failed install into one error, so a test can
  // compare the text wherever it arose. `events` may be null.
  Result<void> install(std::vector<Progress>* events = nullptr) {
    auto u = updater();
    auto offer = u.check();
    if (!offer) return fail(offer.error());
    if (!*offer) return fail("no offer");
    return u.download_and_install(**offer, [&](const Progress& p) {
      if (events) events->push_back(p);
    });
  }

  // Runs the installed program the way a restart does: exec in a child.
  std::string restart_and_read(std::vector<std::string> args) {
    // Output from an earlier run must not pass for this one's.
    fs::remove(marker);
    pid_t pid = ::fork();
    if (pid == 0) {
      // Comes back only if exec failed. The child then leaves through _exit, so it neither runs
      // the parent's exit handlers nor carries on with the tests.
      restart_program(exe, args);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return file_text(marker);
  }
};

TEST_F(InstallFixture, InstallsTheSignedPackageAndRestartsIntoIt) {
  std::vector<Progress> events;
  auto r = install(&events);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(file_text(exe), new_program);
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, Progress::started);
  EXPECT_EQ(events.front().content_length, package.size());
  std::size_t received = 0;
  for (const auto& e : events)
    if (e.kind == Progress::progress) received += e.chunk_length;
  EXPECT_EQ(received, package.size());
  // The first argument stands for the program's name and does not show up in the output. This run
  // also creates the marker file, which is why two entries are counted below.
  EXPECT_EQ(restart_and_read({exe.string(), "--from-update"}), "new --from-update\n");
  // Nothing is left beside the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(InstallFixture, WithoutASizeTheDownloadStillCompletes) {
  serve = Serve::no_length;
  std::vector<Progress> events;
  ASSERT_TRUE(install(&events));
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events.front().content_length);
  EXPECT_EQ(file_text(exe), new_program);
}

TEST_F(InstallFixture, EveryFailureLeavesTheInstalledProgramUntouched) {
  struct Case {
    const char* what;
    std::function<void(InstallFixture&)> arrange;
    const char* error_start;
  };
  const Case cases[] = {
      {"flipped byte", [](InstallFixture& f) { f.package[5] ^= 1; },
       "signature check failed: signature does not match"},
      {"another key", [](InstallFixture& f) { f.signature = TestKey().sign(f.package); },
       "signature check failed: signed with another key"},
      {"unsigned", [](InstallFixture& f) { f.signature = "hello"; }, "signature check failed: bad signature file"},
      {"broken off", [](InstallFixture& f) { f.serve = Serve::cut_off; }, "download broke off"},
      {"missing", [](InstallFixture& f) { f.serve = Serve::missing; }, "download failed: HTTP 404"},
      {"signed for an older version",
       [](InstallFixture& f) {
         f.signature = f.key.sign(f.package, true, "timestamp:1\tfile:morvi-overlay_0.1.9_linux-x86_64");
       },
       "signature check failed: the package is signed for version 0.1.9, not 0.2.0"},
      {"version field of another version",
       [](InstallFixture& f) { f.signature = f.key.sign(f.package, true, "timestamp:1\tversion:0.2.1"); },
       "signature check failed: the package is signed for version 0.2.1, not 0.2.0"},
      {"package on plain http elsewhere", [](InstallFixture& f) { f.package_url = "http://example.org/pkg"; },
       "update package address must be https"},
      {"redirect to plain http elsewhere",
       [](InstallFixture& f) {
         f.serve = Serve::redirect;
         f.redirect_to = "http://203.0.113.9/pkg";
       },
       "download failed: redirected to an address that is not allowed: http://203.0.113.9/pkg"},
  };
  // Each round starts from a correctly signed, whole package, so the one thing `arrange` spoils is
  // the cause of the error. The flipped byte changes the package after signing; cases about the
  // comment sign again with the right key. `redirect_to` needs no reset because only
  // Serve::redirect reads it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    package = new_program;
    signature = key.sign(package);
    serve = Serve::whole;
    package_url.clear();
    c.arrange(*this);
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
    EXPECT_EQ(file_text(exe), old_program);
    // Just the old program: no partial download or temporary file remains, and nothing has run to
    // create the marker.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
}

TEST_F(InstallFixture, ASignatureNamingTheOfferedVersionAndARedirectOnLoopbackAreTaken) {
  signature = key.sign(package, true, "timestamp:1\tfile:morvi-overlay-v0.2.0-linux-x86_64");
  serve = Serve::redirect;
  redirect_to = server.base("/pkg2");
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(file_text(exe), new_program);
}

TEST(TrustedComment, NamesAVersionOnlyThroughItsVersionFieldOrItsFileName) {
  // A version needs three numbers, so "1.2" does not count, and the version field wins over the
  // file name when both are present.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"timestamp:1767000000\tfile:morvi-overlay", std::nullopt},
      {"timestamp:1767000000\tfile:morvi-overlay_1.4.0_linux-x86_64", "1.4.0"},
      {"timestamp:1\tfile:morvi-overlay-v2.10.3", "2.10.3"},
      {"timestamp:1\tfile:x86_64-1.2", std::nullopt},
      {"timestamp:1\tfile:libfoo2.1.4.so", std::nullopt},  // part of a word
      {"timestamp:1\tversion:1.5.0-beta.2\tfile:morvi-overlay_1.4.0", "1.5.0-beta.2"},
      {"signed by the maker", std::nullopt},
  };
  for (const auto& [comment, version] : cases) EXPECT_EQ(version_in_comment(comment), version) << comment;
}

TEST_F(InstallFixture, AFolderItCannotWriteIsNamedAndLeftAlone) {
  // Others keep read and search permission so that the unprivileged child can still reach the
  // folder, but nobody is given write permission.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  // As root every folder is writable: the check runs as another user then.
  pid_t pid = ::fork();
  if (pid == 0) {
    // Groups go first: once the user id is given up, the process may no longer change them. Exit
    // code 3 means the switch failed, 4 that the replacement wrongly succeeded.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    auto r = replace_executable(exe, new_program);
    if (r) ::_exit(4);
    std::fprintf(stderr, "%s\n", r.error().c_str());
    ::_exit(!r && r.error().find("installed by a package manager or into a read-only folder") != std::string::npos ? 0
                                                                                                                   : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The printed value is the raw wait status, in which exit code 3 appears as 768, that is 3 times
  // 256.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(file_text(exe), old_program);
}

TEST(Updater, RefusesAPlainHttpEndpointElsewhere) {
  auto client = net::HttpClient::make({.user_agent = "test"});
  ASSERT_TRUE(client);
  UpdaterConfig cfg;
  cfg.endpoint = "http://example.org/latest.json";
  cfg.current_version = "0.1.10";
  Updater u(cfg, *client, *client);
  auto r = u.check();
  ASSERT_FALSE(r);
  // The exact text tells a refusal of the address from a request that was tried and failed.
  EXPECT_EQ(r.error(), "update endpoint must be https");
}

}  // namespace
}  // namespace morvi::update
