// Interface texts: both tables complete and letter for letter, and the language selector.
#include "generator/engine/base/interface_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using namespace orv;

// Compares every interface text, in German and in English, with a 64-bit hash of its exact UTF-8
// bytes, so any changed letter fails, then pins single texts, texts that two names share, and how
// setLanguage treats codes it does not know. The fixture clears the tables after each test, so
// every test starts with no language chosen and empty texts. setLanguage must run before any txt
// name is read, since the texts are only filled by a code it accepts.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Iterating as unsigned char keeps each byte of a multi-byte UTF-8 sequence in 0..255; a plain
    // char could be negative and, widened for the xor, would set the hash's high bits.
    for (unsigned char c : text) {
        hash ^= c;
        // Unsigned multiplication wraps modulo 2^64, so the result is fully defined on every
        // platform.
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// FNV-1a of every row's UTF-8 bytes, German then English, taken from the reference tables.
const std::array<std::array<std::uint64_t, 2>, kInterfaceTextCount> kRowHashes = {{
    {0xb4e043a11c02a80cULL, 0x22122cd3ebe1cd73ULL}, // 0
    {0x02dd234c08058dd1ULL, 0xff97cf6127eab937ULL}, // 1
    {0x766c0d55595cfc3cULL, 0x467344d240f90a5dULL}, // 2
    {0x7a6e4285316f8dfaULL, 0xa0cdf849c4062cf5ULL}, // 3
    {0x85814e00608a3a09ULL, 0xcba06a12a2f1130fULL}, // 4
    {0xd2d86f7128743c55ULL, 0xfed17b0e30748cdfULL}, // 5
    {0x6671de71472fcccdULL, 0xe7839a30a1a3621aULL}, // 6
    {0x2884286d23deed85ULL, 0xc9e0353b374698cbULL}, // 7
    {0x7fba8ce4b90c5e77ULL, 0xfc63e31ac7c956edULL}, // 8
    {0x6d74b033262ee457ULL, 0xe47baf2fd16b9d2bULL}, // 9
    {0x0a0e7e6b6f46490cULL, 0xb374060832c2b748ULL}, // 10
    {0x1d6f2cb2f0ac71d2ULL, 0x932deacc9bc7ef26ULL}, // 11
    {0xb4a87e38721ca822ULL, 0x29854a696944f1d6ULL}, // 12
    {0x808ee9ff66d79dbdULL, 0x4384f90f348f35f8ULL}, // 13
    {0xdaaee5f22c2b9d27ULL, 0x34a1ab3e9147d103ULL}, // 14
    {0xff62663d30623f69ULL, 0x393785b941766c96ULL}, // 15
    {0xe7a53c5061ad54f3ULL, 0xc0c0a5c4bd7e28f0ULL}, // 16
    {0x3fd6b399e3f694c0ULL, 0x9ce18e882c6c7df7ULL}, // 17
    {0x8f411426731b6d29ULL, 0xd9ad53251f2330a5ULL}, // 18
    {0x608c094f68502fc5ULL, 0x528ed4aed7f49e78ULL}, // 19
    {0x784d82bd15c49b4aULL, 0x06eaee20d025f545ULL}, // 20
    {0x195b1989c6daa17cULL, 0x9d8b8aa2b404c2c8ULL}, // 21
    {0x27a061080c3e5913ULL, 0x071575f2665a4480ULL}, // 22
    {0xe97a8282311c1dfbULL, 0xc3aa6f478f411744ULL}, // 23
    {0xd0e93fb97c0c3c9fULL, 0x08e22a2dc90d9557ULL}, // 24
    {0xaffc0d3c89835d19ULL, 0x3dd0f1857ea8bf43ULL}, // 25
    {0x7b61d610cb255153ULL, 0xc5c6afe2c6c3e75cULL}, // 26
    {0xaf1bf521e2301c84ULL, 0xf0257bb5b7130aaaULL}, // 27
    {0x72439a00abcbdf6fULL, 0x166bd56d19670a72ULL}, // 28
    {0x26bfed2e61a9d7eeULL, 0x890e983a7be64da4ULL}, // 29
    {0x784d82bd15c49b4aULL, 0x4b466cb739669abaULL}, // 30
    {0x921dfbf5707b077fULL, 0xe7aa513c9551c257ULL}, // 31
    {0x921dfbf5707b077fULL, 0xe7aa513c9551c257ULL}, // 32
    {0x7412805d60d1152cULL, 0xbae13c66794dcaf0ULL}, // 33
    {0x38294142090bcb73ULL, 0x8912bd7a01b5d86cULL}, // 34
    {0xc71783b1b6e0e9a3ULL, 0x2d9478bfee840fe6ULL}, // 35
    {0x091d5d07b5b33dcfULL, 0x091d5d07b5b33dcfULL}, // 36
    {0x8f411426731b6d29ULL, 0x2ceb11be2290bb1bULL}, // 37
    {0x96f451557440e1a6ULL, 0xdb5317ad54106a68ULL}, // 38
    {0x2293f5aee76e31e9ULL, 0x068453e5bf262242ULL}, // 39
    {0x6c7d9f8d6ba136deULL, 0x9cb425f53626fcceULL}, // 40
    {0x86f8bc651a1adcc6ULL, 0xfe9889c63605f4bcULL}, // 41
    {0x24a49b8f81a6b327ULL, 0x69351e8777745d72ULL}, // 42
    {0x64562a7bd142284aULL, 0x710cbac92773755bULL}, // 43
    {0xb26106a538cf3ae2ULL, 0xa76aa6174cd793eaULL}, // 44
    {0xdcc933e3daf87da4ULL, 0x0379fc73608ab971ULL}, // 45
    {0x263547789a30f798ULL, 0xd6f1fb626e8e8321ULL}, // 46
    {0x6b85245e2721ed18ULL, 0xfa36be79633af13fULL}, // 47
    {0xa56069baab5d7c0aULL, 0x3bfc7c3cb632d8fbULL}, // 48
    {0x4da58b53d6c58bf5ULL, 0x3561f80cf97f669cULL}, // 49
    {0xe375c755134f147fULL, 0x5f343a43e7ea9f91ULL}, // 50
    {0x876522c64fb2f633ULL, 0x34be76c6b1eadbefULL}, // 51
    {0x23f63bfcd4b1cfccULL, 0x63f5b9c451b08734ULL}, // 52
    {0x191123fd1c039ed5ULL, 0xb02453067ed3f877ULL}, // 53
    {0x3974b36469bc6897ULL, 0x3070dfa8fc868ed4ULL}, // 54
    {0x3fdba5846b2634faULL, 0x39986dc7127f1268ULL}, // 55
    {0x3914cb410fca44d4ULL, 0x3914cb410fca44d4ULL}, // 56
    {0x2f00fe47522c1a1aULL, 0xe7282a44c33b8694ULL}, // 57
    {0x2333725fbda71959ULL, 0x1ec25e6c32bd0057ULL}, // 58
    {0xe0e99a2b01f4ff1eULL, 0x5d9dfbb82160e74fULL}, // 59
    {0x88bc8dc6e1c207b0ULL, 0x6a26fb5b88083814ULL}, // 60
    {0x88bc8ec6e1c20963ULL, 0x00b01d623bdc52cdULL}, // 61
    {0x88bc8fc6e1c20b16ULL, 0x58ae2d21254b8302ULL}, // 62
    {0x77de4ddd834f9f3aULL, 0xa3fb6dc3bce687cfULL}, // 63
    {0x7d2fbb5ca2bd84eeULL, 0x8a5d853749bc6cceULL}, // 64
    {0x8dedd7fd42f5e8b9ULL, 0x68d321fa49c4c256ULL}, // 65
    {0xf5a49fac89e450aeULL, 0xa3f408f6aa379851ULL}, // 66
    {0x99be438840c0951eULL, 0x482a30568d42eee2ULL}, // 67
    {0x90b1e983e1355109ULL, 0x61e6fd6bb361a543ULL}, // 68
    {0x62959070ea0b7d36ULL, 0xb0ebf34260a6ab6cULL}, // 69
    {0x2428c6ba1a397dd5ULL, 0x3e120773e96e7225ULL}, // 70
    {0xaf3aebe4e52b4821ULL, 0x9d14f144af91a74dULL}, // 71
    {0xe6f0a3190519e83cULL, 0x1a0fad1921d08076ULL}, // 72
}};

class InterfaceTexts : public ::testing::Test {
protected:
    // Clearing here is what lets OtherCodesChangeNothing find empty texts before it sets a
    // language.
    void TearDown() override { clearInterfaceTexts(); }
};

TEST_F(InterfaceTexts, BothTablesMatchLetterForLetter) {
    // Language 0 is German and 1 is English, matching the column order of kRowHashes.
    for (int language = 0; language < 2; ++language) {
        setLanguage(language == 0 ? "de" : "en");
        for (int row = 0; row < kInterfaceTextCount; ++row) {
            // Tags any failure with the row's name and language, since one loop covers every row
            // of both tables.
            SCOPED_TRACE(std::string(interfaceTextName(row)) + (language == 0 ? " de" : " en"));
            // Checked on its own so a row that was never filled fails plainly, not only as a hash
            // mismatch.
            EXPECT_FALSE(interfaceText(row).empty());
            // On a mismatch the streamed text shows what the row actually holds.
            EXPECT_EQ(fnv1a(interfaceText(row)), kRowHashes[static_cast<std::size_t>(row)][language])
                << interfaceText(row);
        }
    }
}

TEST_F(InterfaceTexts, SpecialCharactersAndSharedTexts) {
    setLanguage("de");
    // The UTF-8 bytes of a non-breaking space; the German info texts must carry it exactly where
    // shown, and an ordinary space there fails.
    const std::string nbsp = "\xC2\xA0"; // U+00A0
    EXPECT_EQ(txtInputTeskInfo, "Generieren" + nbsp + "Sie" + nbsp + "OFML Materialien" + nbsp +
                                    "aus Lumo.tablo Materialien");
    EXPECT_EQ(txtInputTextureInfo, "Generieren Sie OFML bzw." + nbsp + "Lumo.tablo Materialien aus Texturen");
    // Only the fragment is searched: the message breaks its line with a line feed followed by a
    // carriage return, in that order.
    EXPECT_NE(txtImageMagickMissing.find("wurde.\n\rBitte"), std::string::npos);
    EXPECT_EQ(txtImagesResolution, "Vorschaubilder (Markmalswertbilder)");
    EXPECT_EQ(txtTexturesTab, "Einstellungen");
    EXPECT_EQ(txtSettings, "Materialeigenschaften");
    // Some names share one text: in German Stop equals Cancel and the textures tab equals the
    // change-settings text, while the two mapping names match in both languages.
    EXPECT_EQ(txtStop, txtCancel);
    EXPECT_EQ(txtTexturesTab, txtChangeSettings);
    EXPECT_EQ(txtTextureMapping, txtMappingParameters);

    setLanguage("en");
    // After switching, the same names read the English table; none of the German values above
    // stay.
    EXPECT_EQ(txtTexturesTab, "Textures");
    EXPECT_EQ(txtSettings, "Settings");
    EXPECT_EQ(txtChangeSettings, "Change settings");
    EXPECT_EQ(txtImageLoading, "The Image is loading ... Please wait.");
    EXPECT_NE(txtImageMagickMissing.find("registered.\n\rPlease"), std::string::npos);
    EXPECT_NE(txtLoadAllQuestion.find("realy"), std::string::npos);
    EXPECT_EQ(txtTextureMapping, txtMappingParameters);
    // Row 72, the last row of the hash table, is named txtOld.
    EXPECT_EQ(std::string(interfaceTextName(72)), "txtOld");
}

TEST_F(InterfaceTexts, OtherCodesChangeNothing) {
    // Codes are matched exactly: DE, En, fr and the empty code are all refused, and with no
    // language chosen the texts stay empty.
    for (const char* code : {"DE", "En", "fr", ""}) {
        setLanguage(code);
        EXPECT_TRUE(txtSelectFiles.empty()) << code;
    }
    setLanguage("de");
    // Once German is set, a refused code leaves the German texts in place.
    for (const char* code : {"EN", "fr", ""}) {
        setLanguage(code);
        EXPECT_EQ(txtOld, "alt") << code;
    }
    // A valid code still switches afterwards.
    setLanguage("en");
    EXPECT_EQ(txtOld, "old");
}

} // namespace
