// tests/test_guard.cpp: the guard and the 32-bit build's chain of frame-based handlers
//
// On x86 every frame that registers a structured-exception handler links it into a chain whose
// head lives in the thread block (fs:0). When the guard jumps out of a faulting call, records of
// the call's dead frames would stay in that chain; the next exception would walk into stack
// memory that has since been reused. These tests fault under such a record and then use the chain.
#include "fs/guard.h"
#include <gtest/gtest.h>

namespace {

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
