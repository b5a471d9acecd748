#pragma once

#include "platform/http/http_server.h"
#include "tests/support/run_task.h"

#include <chrono>
#include <memory>

namespace tembrel::test {

// A test that starts one server: it is stopped and gone when the test ends, and the events its stop posted have run.
template <typename Base> class ServerTest : public Base
{
protected:
    void TearDown() override
    {
        if (server)
            server->stop();
        server.reset();
        spin(std::chrono::milliseconds(20));
    }

    std::unique_ptr<HttpServer> server;
};

} // namespace tembrel::test
