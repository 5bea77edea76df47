// The time field: digits typed where a click put the cursor, Tab between
// the sections, Enter and the field's action.

#include "QtTestSupport.h"
#include "TimeEdit.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ClickAndType;

class TimeEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_field.setDisplayFormat("HH:mm:ss");
        m_field.setButtonSymbols(QAbstractSpinBox::NoButtons);
        m_field.resize(120, 24);
        m_field.setTime(QTime(9, 0));
        m_field.show();
        m_field.activateWindow();
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return m_field.isActiveWindow(); }));
    }

    CTimeEdit m_field;
};

TEST_F(TimeEdit, TypedDigitsSetTheTime)
{
    const struct
    {
        const char* what;
        bool atRight;
        QString keys;
        const char* typed;
    } cases[] = {
        {"six digits from the first section", false, "103045", "10:30:45"},
        {"Tab between the sections", false, "1\t5\t3", "01:05:03"},
        {"into the last section", true, "42", "09:00:42"},
        {"a digit the section cannot take next starts it anew", false, "25", "05:00:00"},
    };
    for (const auto& c : cases) {
        m_field.setTime(QTime(9, 0));
        ClickAndType(m_field, c.atRight, c.keys);
        m_field.clearFocus(); // the typed text is taken as the field is left
        EXPECT_EQ(m_field.time().toString("HH:mm:ss").toStdString(), c.typed) << c.what;
    }
}

TEST_F(TimeEdit, EnterTakesTheTypedTimeAndRunsTheAction)
{
    QStringList entered;
    m_field.SetEnterAction([&] { entered << m_field.time().toString("HH:mm:ss"); });
    ClickAndType(m_field, false, "1230\r");
    EXPECT_EQ(entered, QStringList{"12:30:00"});
}

} // namespace
