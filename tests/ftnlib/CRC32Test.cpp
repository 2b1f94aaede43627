#include <gtest/gtest.h>

#include "CRC32.h"
#include "CodePage.h"

using namespace ftn;

namespace {

struct TCrcCase {
    const char* Name;
    std::string Text;
    uint32_t Expected;
};
void PrintTo(const TCrcCase& row, std::ostream* os)
{
    *os << row.Name;
}

class CRC32Cases : public ::testing::TestWithParam<TCrcCase> {};

TEST_P(CRC32Cases, JamCrcMatchesWhatJamBasesStore)
{
    EXPECT_EQ(JamCrc32(GetParam().Text), GetParam().Expected);
}

// The expected values are those the reference bases store for these strings; the check value
// of the standard CRC-32 ("123456789" -> CBF43926) appears here uninverted.
INSTANTIATE_TEST_SUITE_P(
    JamCrc32, CRC32Cases,
    ::testing::Values(TCrcCase{"Empty", "", 0xFFFFFFFFu},
                      TCrcCase{"CheckValue", "123456789", ~0xCBF43926u},
                      TCrcCase{"UserName", "sysop", 0x754fadb6u},
                      TCrcCase{"RecipientName", "alice peer", 0xf7a7f0d7u},
                      TCrcCase{"MsgId", "2:5020/100 5a000001", 0x30d32b73u},
                      TCrcCase{"UpperCaseMsgIdLowered", "2:5020/100 7a00beef", 0x4b466a3au},
                      // Bytes above 0x7F (CP866 "Мария Сидорова") count as unsigned.
                      TCrcCase{"Cp866Name", TCodePage::Default().FromUtf8("Мария Сидорова"),
                               0x466f0d17u}),
    [](const ::testing::TestParamInfo<TCrcCase>& info) { return info.param.Name; });

TEST(CRC32, UpdateContinuesOverPieces)
{
    const std::string text = "2:5020/100 5a000001";
    const uint32_t head = Crc32Update(0xFFFFFFFFu, text.data(), 7);
    EXPECT_EQ(Crc32Update(head, text.data() + 7, text.size() - 7), JamCrc32(text));
}

}  // namespace
