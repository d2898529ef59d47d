// Shared set-up of the tests of the regression input and result side: the thread's messages with a
// log in a temporary directory that the test may also use for files, and the process trace written
// there for the statistics component; everything is restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/array.h"
#include "common/component.h"
#include "common/locale.h"
#include "common/message.h"
#include "common/trace.h"

class StatFixture : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/vekstatioXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    directory = dir;
    std::string log = directory + "/e.log";
    VEKLocale english(new icu::Locale("en", "US"));
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, log.c_str(), nullptr, nullptr,
                              nullptr, &english));
    trace = VEKTrace::getInstance();
    previousLevel = trace->getTraceLevel();
    previousFile = trace->getTracefileName().c_str();
    componentWasActive = trace->isComponentActive(VEK_COMP_STAT);
    traceFile = directory + "/trace.txt";
    trace->setFlush(1);
    trace->setTracefileName(traceFile.c_str());
    trace->setTraceLevel(VEKTRC_ALL);
    trace->enableComponent(VEK_COMP_STAT);
  }
  void TearDown() override {
    trace->setTraceLevel(previousLevel);
    if (!componentWasActive)
      trace->disableComponent(VEK_COMP_STAT);
    trace->setTracefileName(previousFile.c_str());
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    std::string command = "rm -rf " + directory;
    ASSERT_EQ(0, std::system(command.c_str()));
  }
  std::string traced() const {
    std::ifstream in(traceFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string path(const char* name) const { return directory + "/" + name; }

  std::string directory;
  std::string traceFile;
  std::shared_ptr<VEKTrace> trace;
  int previousLevel = 0;
  std::string previousFile;
  int componentWasActive = 0;
};

//! A name list of C strings that owns its texts.
class NameList {
public:
  NameList(std::initializer_list<const char*> names) {
    for (const char* name : names)
      add(name);
  }
  void add(const char* name) {
    texts.push_back(std::make_unique<std::string>(name));
    list.add(texts.back()->data());
  }
  VEKArray<char*>& get() { return list; }
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    for (long i = 0; i < list.getCount(); ++i)
      out.emplace_back(list.get(i));
    return out;
  }

private:
  std::vector<std::unique_ptr<std::string>> texts;
  VEKArray<char*> list{nullptr, 4};
};
