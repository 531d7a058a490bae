// The MySQL SQL component: placeholder positions, texts without parameter
// processing and insert ids, against the private test server where a server
// is needed. (The monitor's final texts: components/monitor.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/core/da_param.h"
#include "dac/mysql/components/my_command_component.h"
#include "dac/mysql/components/my_connection_component.h"
#include "dac/mysql/provider/my_command.h"
#include "dac/mysql/provider/my_error.h"
#include "dac/mysql/provider/my_property_codes.h"
#include "tests/dac/mysql/client/api_test_support.h"

namespace dac {
namespace {

// Components made through Own are freed in reverse order at TearDown, so commands created after
// their connection go before it.
class MyCommandComponentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Free();
  }
  template <typename T>
  T* Own(T* component) {
    owned_.push_back(component);
    return component;
  }
  TMyCommand* Command(const std::string& sql, TCustomMyConnection* connection = nullptr) {
    auto* command = Own(MakeComponent<TMyCommand>(nullptr));
    if (connection) command->SetConnection(connection);
    command->SQL().SetText(sql);
    return command;
  }
  // Connects at once and creates cmd_t as a temporary table, which lives only in this connection's
  // session.
  TMyConnection* Connection(const testing::ServerSettings& s) {
    auto* c = Own(MakeComponent<TMyConnection>(nullptr));
    c->SetLoginPrompt(false);
    c->SetServer(s.host);
    c->SetPort(s.port);
    c->SetUsername(s.user);
    c->SetPassword(s.password);
    c->SetDatabase(s.database);
    c->Connect();
    c->ExecSQL("CREATE TEMPORARY TABLE cmd_t (id INT AUTO_INCREMENT PRIMARY KEY, a INT, b VARCHAR(20))", {});
    return c;
  }
  static std::string Value(TMyConnection& c, const std::string& sql) {
    const testing::Rows rows = testing::ApiQuery(c.IConnection()->GetAPI(), c.IConnection()->GetHandle(), sql);
    return rows.size() == 1 && !rows[0].empty() && rows[0][0] ? *rows[0][0] : "<none>";
  }

 private:
  std::vector<TComponent*> owned_;
};

TEST_F(MyCommandComponentTest, ParametersBecomePlaceholdersWithTheirPositions) {
  struct Case {
    std::string sql;
    bool param_check;
    std::string final_sql;
    std::vector<int32_t> positions;
    int params;
  };
  // Positions are 1-based offsets of each ? in the final text: in the first case the ? for :a is
  // the 18th character and the one for :id the 31st. Names inside quotes, backquotes and --,
  // tab-separated -- or # comments stay as they are; with the parameter check off the text is kept
  // whole and no parameter is made.
  const std::vector<Case> cases = {
      {"UPDATE t SET a = :a WHERE id = :id", true, "UPDATE t SET a = ? WHERE id = ?", {18, 31}, 2},
      {"SELECT 1 FROM t", true, "SELECT 1 FROM t", {}, 0},
      {"SELECT ':a', `:b` FROM t WHERE c = :c -- :d", true, "SELECT ':a', `:b` FROM t WHERE c = ? -- :d", {36}, 1},
      {"SELECT a FROM t --\t:d\r\nWHERE c = :c # :e", true, "SELECT a FROM t --\t:d\r\nWHERE c = ? # :e", {34}, 1},
      {"UPDATE t SET a = :a", false, "UPDATE t SET a = :a", {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    TMyCommand* command = Own(MakeComponent<TMyCommand>(nullptr));
    command->SetParamCheck(k.param_check);
    command->SQL().SetText(k.sql);
    ASSERT_NE(command->GetMySQLCommand(), nullptr);
    EXPECT_EQ(command->FinalSQL(), k.final_sql);
    EXPECT_EQ(command->GetMySQLCommand()->ParamPositions(), k.positions);
    EXPECT_EQ(command->ParamCount(), k.params);
  }
  // A new command defaults to auto commit, and its timeout reaches the provider command.
  TMyCommand* command = Command("SELECT :a");
  EXPECT_TRUE(command->GetAutoCommit());
  command->SetCommandTimeout(9);
  EXPECT_EQ(command->GetMySQLCommand()->GetCommandTimeout(), 9);
}

TEST_F(MyCommandComponentTest, ExecuteKeepsTheInsertIdOfTheLastSuccessfulRun) {
  REQUIRE_TEST_SERVER(s);
  TMyConnection* c = Connection(s);
  TMyCommand* insert = Command("INSERT INTO cmd_t (a, b) VALUES (:a, :b)", c);
  // Auto increment on the fresh temporary table gives ids 1 and 2.
  for (int32_t a : {1, 2}) {
    insert->ParamByName("a")->SetAsInteger(a);
    insert->ParamByName("b")->SetAsString("it's " + std::to_string(a));
    insert->Execute();
    EXPECT_EQ(insert->GetInsertId(), a);
    EXPECT_EQ(insert->RowsAffected(), 1);
  }
  TMyCommand* failing = Command("INSERT INTO cmd_t (id, a) VALUES (:id, 0)", c);
  failing->ParamByName("id")->SetAsInteger(40);
  failing->Execute();
  // An explicit id is reported as the insert id.
  EXPECT_EQ(failing->GetInsertId(), 40);
  // Running again repeats primary key 40 and throws; the id of the last successful run stays.
  EXPECT_THROW(failing->Execute(), EMyError);
  EXPECT_EQ(failing->GetInsertId(), 40);

  // Prepared on the server, the same statement runs again.
  insert->Prepare();
  EXPECT_TRUE(insert->GetPrepared());
  // Only a changes, so b keeps "it's 2", and auto increment continues after 40, giving 41.
  insert->ParamByName("a")->SetAsInteger(3);
  insert->Execute();
  EXPECT_EQ(insert->GetInsertId(), 41);
  insert->UnPrepare();
  // The row with id 40 has a NULL b and drops out of the list.
  EXPECT_EQ(Value(*c, "SELECT GROUP_CONCAT(CONCAT(a, '/', b) ORDER BY id) FROM cmd_t WHERE b IS NOT NULL"),
            "1/it's 1,2/it's 2,3/it's 2");
  // All runs, the failing one included, used the one connect.
  EXPECT_EQ(c->ConnectCount(), 1);
}

}  // namespace
}  // namespace dac
