/*
 * Describes whatever a step threw by rethrowing it and matching the most specific kind first;
 * anything it does not recognise becomes a generic text.
 */
#include "engine/platform/UnexpectedFailure.h"

#include "engine/platform/RunTimeError.h"

#include <new>

QString DescribeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RunTimeError& e) {
        return e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}
