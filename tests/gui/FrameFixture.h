#pragma once

#include "FakeUserInterface.h"
#include "app/CMainFrame.h"
#include "app/CPellamyApp.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

/// A main frame on a scripted desktop, with settings, temporary folder and program
/// folder of its own under a fresh temporary directory.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<QSettings>(path("settings.ini"), QSettings::IniFormat);
        configureSettings(*m_settings);
        m_app = std::make_unique<CPellamyApp>(m_ui, *m_settings);
        ASSERT_TRUE(QDir().mkpath(path("tmp")));
        ASSERT_TRUE(QDir().mkpath(path("bin")));
        m_app->m_strTempFolder = path("tmp");
        m_app->setProgramFolder(path("bin"));
        m_frame = std::make_unique<CMainFrame>(*m_app);
    }

    void TearDown() override
    {
        m_frame.reset();
        m_app.reset();
    }

    /// Hook for tests that need stored settings before the frame reads them.
    virtual void configureSettings(QSettings &) {}

    QString path(const QString &name) const { return m_dir.filePath(name); }
    CMainFrame &frame() { return *m_frame; }
    CPellamyApp &app() { return *m_app; }

    QTemporaryDir m_dir;
    FakeUserInterface m_ui;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<CPellamyApp> m_app;
    std::unique_ptr<CMainFrame> m_frame;
};
