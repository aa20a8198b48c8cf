/*
 * Drives the four CommonProperty questions against a recording fake of the property service and,
 * in the last test, against the platform's own service over a written library. The fake is
 * registered with the process-wide interface manager, so a question travels from CommonProperty
 * through factory, instance and property object, and each of these appends to one shared call
 * list. Tests set the fake's answers and failures, ask, then compare both the answer and the exact
 * call sequence. The list keeps growing until a test clears it, so a test that compares sequences
 * clears it before each question.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/orrin/ICommonPropertyManager.h>
#include <ffsearch/host/orrin/InterfaceManager.h>
#include <ffsearch/host/orrin/LibraryPropertyService.h>
#include <ffsearch/rules/CommonProperty.h>

namespace {

using FreeFormSearch::CommonProperty;
using Calls = std::vector<std::string>;

// RecordingService is a property service that writes down every call made on its factory, its
// instance and its property object, in order, and can be told to hand out nothing or to throw.
// A fake is the only way to see the calls themselves and the service's failures.
class RecordingService final : public Orrin::InterfaceFactory {
public:
    // NotAManager hands out a real instance of the wrong type, which unlike None still has to be
    // released.
    enum class EInstance { Manager, NotAManager, None };

    // What the property object answers.
    std::string text;
    unsigned char storageType = 0;
    bool ignoreNotation = false;
    bool transferredFromPDB = false;

    // How the service misbehaves.
    EInstance instance = EInstance::Manager;
    bool noProperty = false;
    // The calls that throw: "GetProperty", "Question", "ReleaseProperty" or "ReleaseInterface".
    std::string throwIn;
    std::string throwAlsoIn;

    // A call is entered before it throws or answers, so a failing call also appears in the
    // expected sequences.
    Calls calls;

    Orrin::IInterface* CreateInterface() override {
        calls.push_back("CreateInterface");
        switch (instance) {
            case EInstance::Manager:
                return &m_manager;
            case EInstance::NotAManager:
                return &m_other;
            case EInstance::None:
                return nullptr;
        }
        // Reached only if instance holds a value outside the enumerators, since every case above
        // returns.
        return nullptr;
    }
    // A pointer this factory never handed out gets a different entry, so releasing the wrong
    // object fails the sequence comparison instead of passing as a normal release.
    void ReleaseInterface(Orrin::IInterface* given) override {
        const bool own = given == &m_manager || given == &m_other;
        calls.push_back(own ? "ReleaseInterface" : "ReleaseInterface(foreign)");
        Throw("ReleaseInterface");
    }

private:
    // Two calls can be armed at once, which lets a release fail while the exception of an earlier
    // call is already on its way out. The exception's text is the name of the call, so a test can
    // tell which of the two reached the caller.
    void Throw(const std::string& call) {
        if (throwIn == call || throwAlsoIn == call) throw std::runtime_error(call);
    }

    class Property final : public ICommonPropertyInfo {
    public:
        explicit Property(RecordingService& service) : m_service(service) {}
        void GetText(std::string& out) override {
            // The entry depends on what the caller passes in: a string that already holds text is
            // written down as another call, so the sequence check also requires IsValid to start
            // from an empty string.
            Ask(out.empty() ? "GetText" : "GetText(not empty)");
            out = m_service.text;
        }
        bool IsTransferredFromPDB() override {
            Ask("IsTransferredFromPDB");
            return m_service.transferredFromPDB;
        }
        unsigned char GetStorageType() override {
            Ask("GetStorageType");
            return m_service.storageType;
        }
        bool IgnoreNotation() override {
            Ask("IgnoreNotation");
            return m_service.ignoreNotation;
        }

    private:
        // All four questions fail under the one name "Question", while the list keeps the name of
        // the question really asked.
        void Ask(const std::string& question) {
            m_service.calls.push_back(question);
            m_service.Throw("Question");
        }
        RecordingService& m_service;
    };

    class Manager final : public ICommonPropertyManager {
    public:
        explicit Manager(RecordingService& service) : m_service(service), m_property(service) {}
        ICommonPropertyInfo* GetProperty(const std::string& name) override {
            // The name is part of the entry, which shows that it arrives unchanged, including the
            // space in "Part Number".
            m_service.calls.push_back("GetProperty(" + name + ")");
            m_service.Throw("GetProperty");
            return m_service.noProperty ? nullptr : &m_property;
        }
        void ReleaseProperty(ICommonPropertyInfo* property) override {
            m_service.calls.push_back(property == &m_property ? "ReleaseProperty"
                                                              : "ReleaseProperty(foreign)");
            m_service.Throw("ReleaseProperty");
        }

    private:
        RecordingService& m_service;
        Property m_property;
    };

    // It has no ICommonPropertyManager base, so the dynamic_cast in AskService gives null for it.
    class Other final : public Orrin::IInterface {};

    // The constructors only store the reference and do not use the service, which is still being
    // constructed at this point.
    Manager m_manager{*this};
    Other m_other;
};

// The four operations, each with the question it asks of the property object and its answer
// written as text, so that one table can drive them all.
struct Operation {
    const char* question;
    std::function<std::string(const std::string&)> ask;
};

// Bool answers become "1" or "0" and the storage code its decimal digits, so the fallback of every
// operation reads "0". The last entry is named GetText because that is the question IsValid puts
// to the property object.
const Operation kOperations[] = {
    {"GetStorageType",
     [](const std::string& n) { return std::to_string(CommonProperty::GetStorageType(n)); }},
    {"IgnoreNotation",
     [](const std::string& n) { return std::to_string(CommonProperty::IgnoreNotation(n)); }},
    {"IsTransferredFromPDB",
     [](const std::string& n) { return std::to_string(CommonProperty::IsTransferredFromPDB(n)); }},
    {"GetText", [](const std::string& n) { return std::to_string(CommonProperty::IsValid(n)); }},
};

class CommonPropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The interface manager is shared by the whole process. A factory left registered by
        // another test would answer in place of the fallback, so each test first checks that there
        // is none.
        ASSERT_EQ(Orrin::InterfaceManager::instance().getFactory(ICommonPropertyManager::InterfaceName),
                  nullptr);
    }
    void RegisterService(Orrin::InterfaceFactory* factory) {
        m_registration.emplace(ICommonPropertyManager::InterfaceName, factory);
        ASSERT_TRUE(m_registration->Registered());
    }
    // A service whose every answer differs from the answer without a service.
    void AnswerEverythingTrue() {
        m_service.text = "Value";
        // A code above 127 shows the widening: read as a signed byte, 200 would come out as 200 -
        // 256 = -56.
        m_service.storageType = 200;
        m_service.ignoreNotation = m_service.transferredFromPDB = true;
    }

    // Declared before the registration because members are destroyed in reverse order: the
    // registration object goes first, while the factory it was given still exists.
    RecordingService m_service;
    std::optional<Orrin::ScopedFactoryRegistration> m_registration;
};

TEST_F(CommonPropertyTest, WithoutServiceAnswersZeroOrFalseAndCallsNothing) {
    EXPECT_EQ(CommonProperty::GetStorageType("Value"), 0);
    EXPECT_FALSE(CommonProperty::IgnoreNotation("Value"));
    EXPECT_FALSE(CommonProperty::IsTransferredFromPDB("Value"));
    EXPECT_FALSE(CommonProperty::IsValid("Value"));
    EXPECT_TRUE(m_service.calls.empty());
}

TEST_F(CommonPropertyTest, AnswersAreThoseOfThePropertyObject) {
    RegisterService(&m_service);
    EXPECT_FALSE(CommonProperty::IsValid("Value"));  // empty text
    EXPECT_EQ(CommonProperty::GetStorageType("Value"), 0);
    EXPECT_FALSE(CommonProperty::IgnoreNotation("Value"));
    EXPECT_FALSE(CommonProperty::IsTransferredFromPDB("Value"));

    AnswerEverythingTrue();
    EXPECT_TRUE(CommonProperty::IsValid("Value"));
    EXPECT_EQ(CommonProperty::GetStorageType("Value"), 200);  // not sign-extended
    EXPECT_TRUE(CommonProperty::IgnoreNotation("Value"));
    EXPECT_TRUE(CommonProperty::IsTransferredFromPDB("Value"));
    m_service.storageType = 255;
    EXPECT_EQ(CommonProperty::GetStorageType("Value"), 255);
}

TEST_F(CommonPropertyTest, EachCallReleasesThePropertyObjectThenTheInstance) {
    RegisterService(&m_service);
    for (const auto& operation : kOperations) {
        SCOPED_TRACE(operation.question);
        m_service.calls.clear();
        operation.ask("Part Number");
        // The property object belongs to the instance, so it has to go back first. AskProperty
        // does that before it returns to AskService, which then releases the instance.
        EXPECT_EQ(m_service.calls, (Calls{"CreateInterface", "GetProperty(Part Number)", operation.question,
                                          "ReleaseProperty", "ReleaseInterface"}));
    }
}

TEST_F(CommonPropertyTest, ServiceHandingOutNoObjectGivesTheFallbackAndReleasesWhatItMade) {
    struct Case {
        const char* what;
        RecordingService::EInstance instance;
        bool noProperty;
        Calls calls;
    };
    // Each sequence stops where the service hands out nothing, and only what was really obtained
    // is released: without an instance there is no release at all, without a property only the
    // instance goes back.
    const Case cases[] = {
        {"no instance", RecordingService::EInstance::None, false, {"CreateInterface"}},
        {"not a manager",
         RecordingService::EInstance::NotAManager,
         false,
         {"CreateInterface", "ReleaseInterface"}},
        {"no property",
         RecordingService::EInstance::Manager,
         true,
         {"CreateInterface", "GetProperty(Value)", "ReleaseInterface"}},
    };
    RegisterService(&m_service);
    // With these answers set, a "0" can come only from the fallback and not from the property
    // object.
    AnswerEverythingTrue();
    for (const auto& c : cases) {
        m_service.instance = c.instance;
        m_service.noProperty = c.noProperty;
        for (const auto& operation : kOperations) {
            SCOPED_TRACE(std::string(c.what) + ", " + operation.question);
            m_service.calls.clear();
            EXPECT_EQ(operation.ask("Value"), "0");
            EXPECT_EQ(m_service.calls, c.calls);
        }
    }
}

TEST_F(CommonPropertyTest, ExceptionsOfTheServiceLeaveAfterTheReleases) {
    struct Case {
        const char* throwIn;
        const char* throwAlsoIn;
        const char* leaving;  // the exception that reaches the caller
        Calls calls;
    };
    // This also holds when a release itself throws. Both releases stand outside the try block of
    // their function, so a failing one is not repeated; a throwing ReleaseProperty still passes
    // through the handler in AskService, which releases the instance.
    const Calls wholeCall{"CreateInterface", "GetProperty(Value)", "IsTransferredFromPDB", "ReleaseProperty",
                          "ReleaseInterface"};
    // GetProperty threw before it handed out an object, so there is no property to release.
    const Calls failedLookUp{"CreateInterface", "GetProperty(Value)", "ReleaseInterface"};
    const Case cases[] = {
        {"GetProperty", "", "GetProperty", failedLookUp},
        {"Question", "", "Question", wholeCall},
        {"ReleaseProperty", "", "ReleaseProperty", wholeCall},
        {"ReleaseInterface", "", "ReleaseInterface", wholeCall},
        // A release failing while an exception leaves does not replace it.
        {"Question", "ReleaseProperty", "Question", wholeCall},
        {"GetProperty", "ReleaseInterface", "GetProperty", failedLookUp},
    };
    RegisterService(&m_service);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.throwIn) + " + " + c.throwAlsoIn);
        m_service.throwIn = c.throwIn;
        m_service.throwAlsoIn = c.throwAlsoIn;
        m_service.calls.clear();
        try {
            // One operation is enough here, since all four run through the same AskService and
            // AskProperty.
            CommonProperty::IsTransferredFromPDB("Value");
            // Records the failure without ending the test, so the call sequence is still compared.
            ADD_FAILURE() << "no exception left";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.leaving);
        }
        EXPECT_EQ(m_service.calls, c.calls);
    }
}

// The whole path with the platform's own service over a real central library file.
TEST_F(CommonPropertyTest, AsksTheLibraryServiceOfARealLibrary) {
    ffstest::TempDir dir;
    ffstest::LibraryFixture library;
    // The two properties differ in storage code and flags, so an answer taken from the wrong one
    // shows.
    library.AddScheme("Main", true)
        .AddPropertyRule("Part Number", 200, true, true)
        .AddPropertyRule("Description", 3, false, false);
    Orrin::LibraryPropertyService service(library.Write(dir.Path()));
    RegisterService(&service);

    // The case differs from the name in the library on purpose: CommonProperty passes names on as
    // given, so it is the service that matches them regardless of case.
    EXPECT_TRUE(CommonProperty::IsValid("part number"));
    EXPECT_TRUE(CommonProperty::IsTransferredFromPDB("PART NUMBER"));
    EXPECT_TRUE(CommonProperty::IgnoreNotation("Part Number"));
    EXPECT_EQ(CommonProperty::GetStorageType("Part Number"), 200);

    EXPECT_TRUE(CommonProperty::IsValid("Description"));
    EXPECT_FALSE(CommonProperty::IsTransferredFromPDB("Description"));
    EXPECT_EQ(CommonProperty::GetStorageType("Description"), 3);

    // A name the library lacks gives the same answers as having no service at all.
    EXPECT_FALSE(CommonProperty::IsValid("Unknown"));
    EXPECT_FALSE(CommonProperty::IsTransferredFromPDB("Unknown"));
    EXPECT_EQ(CommonProperty::GetStorageType("Unknown"), 0);
}

}  // namespace
