#include "read/ReportParser.h"
#include "read/ReportWriter.h"
#include "report-tool/clean/AliasMap.h"
#include "report-tool/clean/ReportCleaner.h"
#include "report-tool/clean/TextMasker.h"

#include <gtest/gtest.h>

namespace {

using clean::Kind;

struct Masking {
    clean::AliasMap aliases;
    clean::TextMasker masker{aliases};
    Masking() {
        masker.addName(Kind::host, "tavhost");
        masker.addAccount("CORP\\alice");
        masker.addAccount("svc@corp.example.com");
        masker.addName(Kind::keyword, "Acme");
        masker.addGivenDomain("BRANCH");  // a NetBIOS name given as --domain
    }
};

TEST(CleanText, MasksEveryKindInEverySpellingAndKeepsWhatIsNoName) {
    Masking masking;
    const std::pair<const char*, const char*> cases[] = {
        // names, in any case, in paths and below the domain
        {"TAVHOST and TavHost.corp.example.com", "HOST0 and host0.domain0.example"},
        {"\\\\tavhost\\share, srv2.CORP.EXAMPLE.COM.", "\\\\host0\\share, host1.DOMAIN0.EXAMPLE."},
        {"CORP\\alice, svc@corp.example.com, alice_x", "DOMAIN0\\user0, user1@domain0.example, user0_x"},
        // a domain before a known account is learned, one in a path is not
        {"as OTHER-DOM\\alice", "as DOMAIN1\\user0"},
        {"OTHER-DOM, D:\\data\\alice", "DOMAIN1, D:\\data\\user0"},
        {"alice-pc\\alice", "user0-pc\\user0"},  // a domain learned beside the account's own name
        {"BRANCH alone, in branch.", "DOMAIN2 alone, in domain2."},
        {"alicea tavhosts ACME-Gruppe", "alicea tavhosts KEYWORD0-Gruppe"},
        // profile folders teach their accounts; common ones and built-in accounts stay
        {"C:\\Users\\bob\\x /home/carol/.ssh /home/root/ C:\\Users\\Public\\", "C:\\Users\\user2\\x /home/user3/.ssh /home/root/ C:\\Users\\Public\\"},
        // addresses: one /24 stays one network, the host part is kept
        {"192.168.1.5 192.168.1.7 192.168.2.5:80", "10.0.0.5 10.0.0.7 10.0.1.5:80"},
        {"00:1A:2B:3C:4D:5E 00-1a-2b-3c-4d-5f 001a.2b3c.4d60", "02:00:00:00:00:00 02-00-00-00-00-01 0200.0000.0002"},
        {"fe80::1:2 via 2001:db8:0:1:0:0:0:9", "fd00:0:0:0:0:0:1:2 via fd00:0:0:1:0:0:0:9"},
        // no addresses: versions, loopback, masks, times
        {"10.0.19041.1 1.2.3.4.5 127.0.0.1 255.255.255.0 10:17:00 std::string",
         "10.0.19041.1 1.2.3.4.5 127.0.0.1 255.255.255.0 10:17:00 std::string"},
        // secrets in their forms; a URL and a key of no secret stay
        {"password=hunter2;user=x", "password=********;user=x"},
        {"DB_PWD: s3cret words", "DB_PWD: ********"},
        {"{\"apiKey\": \"abc\", \"n\": 1}", "{\"apiKey\": \"********\", \"n\": 1}"},
        {"<Password>pa ss</Password> url=http://x key: value", "<Password>********</Password> url=http://x key: value"},
        // U+FFFD, written for a line feed in a name, ends a word as the line feed did
        {"/srv/10.9.8.7\xEF\xBF\xBD<\xEF\xBF\xBD" "alice\xEF\xBF\xBD", "/srv/10.0.2.7\xEF\xBF\xBD<\xEF\xBF\xBDuser0\xEF\xBF\xBD"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(masking.masker.masked(line), expected) << line;
    EXPECT_EQ(masking.masker.masked("192.168.1.5", false), "192.168.1.5") << "a field of versions";
}

// What it met before as no name is masked from the moment it learns it.
TEST(CleanText, MasksANameFromTheMomentItIsLearned) {
    Masking masking;
    EXPECT_EQ(masking.masker.masked("bob2 C:\\Users\\bob2\\x bob2"), "bob2 C:\\Users\\user0\\x user0");
    EXPECT_EQ(masking.masker.masked("newdom.org"), "newdom.org");
    masking.masker.addAccount("x@newdom.org");
    EXPECT_EQ(masking.masker.masked("newdom.org"), "domain0.example");
}

TEST(CleanText, DropsAPrivateKeyBlockWhole) {
    Masking masking;
    EXPECT_EQ(masking.masker.masked("a\nkey: -----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----\nb"),
              "a\nkey: ********\nb");
    EXPECT_EQ(masking.masker.masked("-----BEGIN CERTIFICATE-----\nMIIB"), "-----BEGIN CERTIFICATE-----\nMIIB");
}

TEST(CleanMap, ReadsBackWhatItWroteAndRefusesAliasesThatBreakAReport) {
    Masking masking;
    masking.masker.masked("x\"y\\z\x01\xC3\xA4 tavhost 10.1.2.3");
    masking.aliases.alias(Kind::user, "quote\"back\\slash\ttab\x01\xC3\xA4");
    const clean::AliasMap again = clean::AliasMap::fromJson(masking.aliases.json());
    EXPECT_EQ(again.json(), masking.aliases.json());
    EXPECT_EQ(*again.find(Kind::user, "quote\"back\\slash\ttab\x01\xC3\xA4"), "user0");
    for (const char* bad : {"{\"users\": {\"a\": \"x|y\"}}", "{\"users\": {\"a\": \"u\", \"b\": \"u\"}}",
                            "{\"hosts\": {\"a\": \"h\"}", "{\"other\": {}}", "[]"})
        EXPECT_THROW(clean::AliasMap::fromJson(bad), std::invalid_argument) << bad;
}

// A report whose accounts and domains appear only after the contents that name them.
const std::string report =
    "<?xml version=\"1.0\"?>\r\r\n"
    "<computer hostname=\"TAVHOST\" username=\"TAVHOST\\dave\" date=\"1430395200\">\r\n"
    "<registry>\r\n"
    "<key name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Winlogon\\DefaultPassword\" type=\"String\">geheim</key>\r\n"
    "<key name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\Version\" type=\"String\">1.2.3.4</key>\r\n"
    "</registry>\r\n"
    "<file>\r\n"
    "<filecontent name=\"/var/log/erin.log\" noparse=\"TRUE\">\r\nerin from 192.168.7.9 on tavhost via lab.example.org, LAB\r\n"
    "TavHost.lab.example.org runs LAB\\dave\r\n</filecontent>\r\n"
    "<properties name=\"/home/erin/app.exe\">1430395200|1430395100|1024|10.0.19041.1|10.0.19041.1</properties>\r\n"
    "</file>\r\n"
    "<system uptime=\"5\" processes=\"7\">\r\n"
    "<localuser name=\"erin\">user</localuser>\r\n"
    "<localuser name=\"root\">administrator</localuser>\r\n"
    "</system>\r\n"
    "<service name=\"app\">App of erin|own process|running|CORP\\erin|automatic</service>\r\n"
    "</computer>";

class Collected final : public report::RecordHandler {
public:
    void record(report::Record&&) override { ++records; }
    int records = 0;
};

TEST(CleanReport, SecondPassMasksWhatLaterSectionsRevealAndReadsBackExactly) {
    clean::AliasMap aliases;
    clean::TextMasker masker(aliases);
    std::string cleaned;
    const auto pass = [&](clean::ReportCleaner&& cleaner) {
        report::ReportParser parser(cleaner, report::ReportParser::StreamedContents{});
        for (std::size_t at = 0; at < report.size(); at += 7) parser.feed(report.data() + at, std::min<std::size_t>(7, report.size() - at));
        parser.finish();
    };
    pass(clean::ReportCleaner(masker));
    pass(clean::ReportCleaner(masker, [&](std::string_view text) { cleaned += report::withCrLf(text); }));
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\r\n"
        "<computer hostname=\"HOST0\" username=\"HOST0\\user0\" date=\"1430395200\">\r\n"
        "<registry>\r\n"
        "<key name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Winlogon\\DefaultPassword\" type=\"String\">********</key>\r\n"
        "<key name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\Version\" type=\"String\">1.2.3.4</key>\r\n"
        "</registry>\r\n"
        "<file>\r\n"
        "<filecontent name=\"/var/log/user1.log\" noparse=\"TRUE\">\r\nuser1 from 10.0.0.9 on host0 via domain0.example, DOMAIN0\r\n"
        "host0.domain0.example runs DOMAIN0\\user0\r\n</filecontent>\r\n"
        "<properties name=\"/home/user1/app.exe\">1430395200|1430395100|1024|10.0.19041.1|10.0.19041.1</properties>\r\n"
        "</file>\r\n"
        "<system uptime=\"5\" processes=\"7\">\r\n"
        "<localuser name=\"user1\">user</localuser>\r\n"
        "<localuser name=\"root\">administrator</localuser>\r\n"
        "</system>\r\n"
        "<service name=\"app\">App of user1|own process|running|DOMAIN1\\user1|automatic</service>\r\n"
        "</computer>";
    EXPECT_EQ(cleaned, expected);
    EXPECT_EQ(aliases.find(Kind::netbios, "corp") != nullptr, true);
    EXPECT_EQ(aliases.json().find("geheim"), std::string::npos) << "secrets never go into the map";
}

}  // namespace
