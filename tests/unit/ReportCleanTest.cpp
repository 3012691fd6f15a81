#include "read/ReportParser.h"
#include "read/ReportWriter.h"
#include "report-tool/clean/AliasMap.h"
#include "report-tool/clean/ReportCleaner.h"
#include "report-tool/clean/TextMasker.h"

#include <gtest/gtest.h>

#include <random>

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

void pass(const std::string& text, clean::ReportCleaner&& cleaner) {
    report::ReportParser parser(cleaner, report::ReportParser::StreamedContents{});
    for (std::size_t at = 0; at < text.size(); at += 7) parser.feed(text.data() + at, std::min<std::size_t>(7, text.size() - at));
    parser.finish();
}

TEST(CleanReport, SecondPassMasksWhatLaterSectionsRevealAndReadsBackExactly) {
    clean::AliasMap aliases;
    clean::TextMasker masker(aliases);
    std::string cleaned;
    pass(report, clean::ReportCleaner(masker));
    pass(report, clean::ReportCleaner(masker, [&](std::string_view text) { cleaned += report::withCrLf(text); }));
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

// A single pass that learns as it masks either gives what two passes give, byte
// for byte and alias for alias, or gives up: reports in random orders of parts
// that name the same hosts, domains and accounts in all their forms.
TEST(CleanReport, OnePassGivesWhatTwoGiveOrGivesUp) {
    const std::vector<std::string> lines = {
        "erin from 192.168.7.9 on tavhost via lab.example.org, LAB",
        "TavHost.lab.example.org runs LAB\\dave",
        "C:\\Users\\frank\\AppData and /home/gina/.profile",
        "Frank, gina and ERIN; sub.corp.example.com, lab.example.org.",
        "CORP\\erin logged on to srv.lab.example.org as svc@corp.example.com",
        "password=frank123 mac 00:1a:2b:3c:4d:5e fe80::1:2:3:4",
        "lab, corp, tavhost-2, 10.0.0.1 and nothing else",
        "pwd=\"C:\\Users\\hank\\key\" and hank"};
    const std::vector<std::string> parts = {
        "<system uptime=\"5\" processes=\"7\">\r\n<localuser name=\"erin\">user</localuser>\r\n</system>\r\n",
        "<system uptime=\"5\" processes=\"7\">\r\n<localuser name=\"frank\">user</localuser>\r\n</system>\r\n",
        "<service name=\"app\">App|own process|running|CORP\\gina|automatic</service>\r\n",
        "<service name=\"db\">Db|own process|running|svc@corp.example.com|automatic</service>\r\n"};
    std::mt19937 random(7);
    int once = 0, twice = 0;
    for (int round = 0; round < 300; ++round) {
        // Without a host name, text has no dotted name read until a domain is learned.
        const std::string host = random() % 4 ? "TAVHOST" : "localhost";
        std::string text = "<?xml version=\"1.0\"?>\r\r\n<computer hostname=\"" + host + "\" username=\"" + host +
                           "\\dave\" date=\"1\">\r\n";
        for (int part = 0; part < 4; ++part) {
            if (random() % 2) {
                text += parts[random() % parts.size()];
                continue;
            }
            text += "<file>\r\n<filecontent name=\"/var/log/x.log\" noparse=\"TRUE\">\r\n";
            for (int line = 0; line < 3; ++line) text += lines[random() % lines.size()] + "\r\n";
            text += "</filecontent>\r\n</file>\r\n";
        }
        text += "</computer>";
        clean::AliasMap twoAliases, oneAliases;
        clean::TextMasker two(twoAliases), one(oneAliases);
        std::string byTwo, byOne;
        pass(text, clean::ReportCleaner(two));
        pass(text, clean::ReportCleaner(two, [&](std::string_view cleaned) { byTwo += cleaned; }));
        one.watchForLateLessons();
        try {
            pass(text, clean::ReportCleaner(one, [&](std::string_view cleaned) { byOne += cleaned; },
                                            clean::ReportCleaner::Pass::learnsAndMasks));
        } catch (const clean::LateLesson&) {
            ++twice;
            continue;
        }
        ++once;
        EXPECT_EQ(byOne, byTwo) << text;
        EXPECT_EQ(oneAliases.json(), twoAliases.json()) << text;
    }
    EXPECT_GT(once, 30);
    EXPECT_GT(twice, 30);
}

}  // namespace
