// tests/test_guard.cpp: the structured exception guard, and the 32-bit build's chain of
// frame-based handlers.
//
// On x86 every frame that registers a structured-exception handler links it into a chain whose
// head lives in the thread block (fs:0). When the guard jumps out of a faulting call, records of
// the call's dead frames would stay in that chain; the next exception would walk into stack
// memory that has since been reused. These tests fault under such a record and then use the chain.
#include "fs/guard.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const DWORD TestCode = 0xE0001234;

int ReturnArgument(void *argument)
{
    return *(int *)argument;
}

int Raise(void *)
{
    RaiseException(TestCode, 0, 0, NULL);
    return 1;
}

int WriteForbidden(void *)
{
    WriteToForbiddenPage();
    return 1;
}

int RunGuarded(GuardedCall call, DWORD *code, int *result)
{
    *result = -99;
    *code = 0;
    return CallGuarded(call, nullptr, result, code);
}

TEST(Guard, ReturnsTheCallsResultOrTheFaultsCode)
{
    int value = 42, result = -99;
    DWORD code = 0;
    EXPECT_EQ(CallGuarded(ReturnArgument, &value, &result, &code), 0);
    EXPECT_EQ(result, 42);

    EXPECT_EQ(RunGuarded(Raise, &code, &result), -1);
    EXPECT_EQ(code, TestCode);
    EXPECT_EQ(result, -99);

    EXPECT_EQ(RunGuarded(WriteForbidden, &code, &result), -1);
    EXPECT_EQ(code, (DWORD)EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(result, -99);

    EXPECT_EQ(CallGuarded(Raise, nullptr, nullptr, nullptr), -1);
}

int InnerFaultThenValue(void *argument)
{
    DWORD code = 0;
    int result = 0;
    int status = CallGuarded(WriteForbidden, nullptr, &result, &code);
    *(DWORD *)argument = code;
    return status == -1 ? 7 : 0;
}

int InnerValueThenFault(void *)
{
    int value = 3, result = 0;
    CallGuarded(ReturnArgument, &value, &result, nullptr);
    RaiseException(TestCode, 0, 0, NULL);
    return result;
}

TEST(Guard, NestedGuardsEachCatchTheirOwnFault)
{
    DWORD innerCode = 0, code = 0;
    int result = 0;
    EXPECT_EQ(CallGuarded(InnerFaultThenValue, &innerCode, &result, &code), 0);
    EXPECT_EQ(innerCode, (DWORD)EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(result, 7);

    EXPECT_EQ(RunGuarded(InnerValueThenFault, &code, &result), -1);
    EXPECT_EQ(code, TestCode);
}

int NoticesAndCaughtThrows(void *)
{
    // Debug output travels as an informational exception, and a C++ throw of this runtime
    // may too: neither is a fault.
    OutputDebugStringA("guard test\n");
    try {
        throw std::runtime_error("caught inside");
    } catch (const std::runtime_error &) {
        return 5;
    }
}

TEST(Guard, NoticesAndHandledThrowsInsideTheCallPassThrough)
{
    int result = 0;
    EXPECT_EQ(CallGuarded(NoticesAndCaughtThrows, nullptr, &result, nullptr), 0);
    EXPECT_EQ(result, 5);
}

const DWORD OutsideCode = 0xE0005678;
int OutsideSeen = 0;

LONG CALLBACK ContinueOutsideCode(EXCEPTION_POINTERS *info)
{
    if (info->ExceptionRecord->ExceptionCode != OutsideCode)
        return EXCEPTION_CONTINUE_SEARCH;
    OutsideSeen++;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(Guard, ExceptionsOutsideAnyGuardAreLeftToOthers)
{
    int value = 1, result = 0;
    ASSERT_EQ(CallGuarded(ReturnArgument, &value, &result, nullptr), 0);
    void *handler = AddVectoredExceptionHandler(0, ContinueOutsideCode);
    ASSERT_TRUE(handler != NULL);
    OutsideSeen = 0;
    RaiseException(OutsideCode, 0, 0, NULL);
    DWORD code = 0;
    EXPECT_EQ(RunGuarded(Raise, &code, &result), -1);
    RaiseException(OutsideCode, 0, 0, NULL);
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(OutsideSeen, 2);
}

int RepeatGuards(void)
{
    int failures = 0;
    for (int i = 0; i < 100; i++) {
        int value = i, result = -1;
        DWORD code = 0;
        GuardedCall call = i % 3 == 0 ? ReturnArgument : i % 3 == 1 ? Raise : WriteForbidden;
        int status = CallGuarded(call, &value, &result, &code);
        bool ok = i % 3 == 0 ? status == 0 && result == i
                  : i % 3 == 1 ? status == -1 && code == TestCode && result == -1
                               : status == -1 && code == EXCEPTION_ACCESS_VIOLATION && result == -1;
        failures += ok ? 0 : 1;
    }
    return failures;
}

DWORD WINAPI RepeatGuardsOnThread(void *)
{
    return (DWORD)RepeatGuards();
}

TEST(Guard, RepeatedUseOnTwoThreads)
{
    HANDLE thread = CreateThread(NULL, 0, RepeatGuardsOnThread, NULL, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    EXPECT_EQ(RepeatGuards(), 0);
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    DWORD failures = 1;
    GetExitCodeThread(thread, &failures);
    CloseHandle(thread);
    EXPECT_EQ(failures, 0u);
}

#if defined(__i386__)

const DWORD InnerCode = 0xE0002468;
const DWORD LaterCode = 0xE0001357;

EXCEPTION_REGISTRATION_RECORD *ChainHead(void)
{
    EXCEPTION_REGISTRATION_RECORD *head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetChainHead(EXCEPTION_REGISTRATION_RECORD *head)
{
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

EXCEPTION_DISPOSITION __cdecl PassesEverythingOn(EXCEPTION_RECORD *, void *, CONTEXT *, void *)
{
    return ExceptionContinueSearch;
}

int LaterSeen = 0;

// Resumes after the one exception it is there for; leaves every other to the next handler.
EXCEPTION_DISPOSITION __cdecl ResumesAfterLaterCode(EXCEPTION_RECORD *record, void *, CONTEXT *, void *)
{
    if (record->ExceptionCode != LaterCode || (record->ExceptionFlags & EXCEPTION_UNWINDING))
        return ExceptionContinueSearch;
    LaterSeen++;
    return ExceptionContinueExecution;
}

// Registers a handler of its own in its frame, the way compiled x86 code does, then faults
// before it can take the record out again.
__attribute__((noinline)) int FaultUnderOwnRecord(void *argument)
{
    EXCEPTION_REGISTRATION_RECORD own = {};
    own.Next = ChainHead();
    own.Handler = (PEXCEPTION_ROUTINE)PassesEverythingOn;
    SetChainHead(&own);
    *(EXCEPTION_REGISTRATION_RECORD **)argument = &own;
    RaiseException(InnerCode, 0, 0, NULL);
    SetChainHead(own.Next);
    return 1;
}

// Overwrites the stack where the faulting call's frame was, as any later call does.
__attribute__((noinline)) void ScribbleOnTheStack(void)
{
    volatile unsigned char junk[4096];
    for (size_t i = 0; i < sizeof junk; i++)
        junk[i] = 0xCC;
}

TEST(GuardChain, AFaultUnderAFrameHandlerLeavesTheChainAsItWas)
{
    EXCEPTION_REGISTRATION_RECORD *before = ChainHead();
    EXCEPTION_REGISTRATION_RECORD *inner = NULL;
    int result = -99;
    DWORD code = 0;
    EXPECT_EQ(CallGuarded(FaultUnderOwnRecord, &inner, &result, &code), -1);
    EXPECT_EQ(code, InnerCode);
    EXPECT_EQ(result, -99);
    ASSERT_TRUE(inner != NULL);
    EXPECT_EQ(ChainHead(), before) << "a record of the faulting call's frame stays in the chain";

    // A handler registered now must be the first the next exception reaches, and the chain
    // behind it must still lead through live frames only.
    ScribbleOnTheStack();
    EXCEPTION_REGISTRATION_RECORD mine = {};
    mine.Next = ChainHead();
    mine.Handler = (PEXCEPTION_ROUTINE)ResumesAfterLaterCode;
    SetChainHead(&mine);
    LaterSeen = 0;
    RaiseException(LaterCode, 0, 0, NULL);
    SetChainHead(mine.Next);
    EXPECT_EQ(LaterSeen, 1);
    EXPECT_EQ(ChainHead(), before);
}

// Nested guards, the inner one faulting under a record and the outer one faulting afterwards:
// each jump puts back the chain of its own call.
int InnerGuardThenFault(void *argument)
{
    EXCEPTION_REGISTRATION_RECORD *inner = NULL;
    int result = 0;
    EXCEPTION_REGISTRATION_RECORD *before = ChainHead();
    int status = CallGuarded(FaultUnderOwnRecord, &inner, &result, NULL);
    *(bool *)argument = status == -1 && ChainHead() == before;
    return FaultUnderOwnRecord(&inner);
}

TEST(GuardChain, NestedGuardsEachPutBackTheirOwnChain)
{
    EXCEPTION_REGISTRATION_RECORD *before = ChainHead();
    bool innerRestored = false;
    DWORD code = 0;
    EXPECT_EQ(CallGuarded(InnerGuardThenFault, &innerRestored, NULL, &code), -1);
    EXPECT_TRUE(innerRestored);
    EXPECT_EQ(code, InnerCode);
    EXPECT_EQ(ChainHead(), before);
}

#else

TEST(GuardChain, AFaultUnderAFrameHandlerLeavesTheChainAsItWas)
{
    GTEST_SKIP() << "the chain of frame-based handlers exists on the 32-bit build only";
}

#endif

} // namespace
