/*
 * Checks that ApplyUpdates sends cached edits in batches of the configured size, plus a last
 * partial batch, and that a lost connection reruns the apply only when auto-commit is off. The
 * Changed helper scripts the server's answers, edits three rows in the cache and then clears the
 * server's record. Each test then starts from three pending changes, and Sent() shows only what
 * the apply itself sends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/core/connection_options.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/core/update_sql.h"
#include "dac/framework/data/fields/field.h"
#include "tests/dac/core/support/data_set_fixture.h"
#include "tests/dac/framework/error_text.h"

namespace dac::test {
namespace {

// The text the dataset builds for a cached edit, with CRLF line breaks, scripted so that each
// update sent gets an answer.
const std::string kUpdate = "UPDATE t\r\nSET\r\n  NAME = ?\r\nWHERE\r\n  ID = ?";

class CachedUpdatesTest : public DataSetTest {
 protected:
  // Rows 1 to 3 renamed "a", "b", "c" in the cache.
  TestDADataSet* Changed(int batch_size) {
    connection->server->Script(kSelect, Table({1, 2, 3}));
    connection->server->Script(kUpdate, FakeAnswer{1, {}, 0, "", {}});
    TestDADataSet* query = Query();
    query->SetCachedUpdates(true);
    query->Options().SetUpdateBatchSize(batch_size);
    query->Open();
    for (const char* name : {"a", "b", "c"}) {
      query->Edit();
      query->FieldByName("NAME")->SetAsString(name);
      query->Post();
      query->Next();
    }
    // Without this the scripted SELECT would also appear in Sent().
    connection->server->ClearRecords();
    return query;
  }
};

TEST_F(CachedUpdatesTest, BatchesAreFlushedAtTheirSizeAndAtTheEnd) {
  // A two-statement batch: each statement ends in ";" and the statements are joined by CRLF, as
  // TUpdateBatch builds them.
  const std::string two = kUpdate + ";\r\n" + kUpdate + ";";
  struct Case {
    int batch_size;
    bool update_object;
    std::vector<std::string> sent;
  };
  // With size 2 and three rows, rows 1 and 2 go together with parameters prefixed P_0_ and P_1_.
  // Row 3 is flushed alone at the end and is prefixed P_0_ again, because the batch emptied after
  // the first flush.
  const std::vector<Case> cases = {
      {1, false,
       {kUpdate + " [NAME=a, Old_ID=1]", kUpdate + " [NAME=b, Old_ID=2]", kUpdate + " [NAME=c, Old_ID=3]"}},
      {2, false,
       {two + " [P_0_NAME=a, P_0_Old_ID=1, P_1_NAME=b, P_1_Old_ID=2]", kUpdate + "; [P_0_NAME=c, P_0_Old_ID=3]"}},
      // An update object's statements run one by one.
      {2, true,
       {"UPDATE t SET NAME = ? WHERE ID = ? [NAME=a, OLD_ID=1]",
        "UPDATE t SET NAME = ? WHERE ID = ? [NAME=b, OLD_ID=2]",
        "UPDATE t SET NAME = ? WHERE ID = ? [NAME=c, OLD_ID=3]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch_size);
    TestDADataSet* query = Changed(c.batch_size);
    if (c.update_object) {
      auto* update = Make<TCustomDAUpdateSQL>();
      update->ModifySQL()->SetText("UPDATE t SET NAME = :NAME WHERE ID = :OLD_ID");
      // The update object's :NAME and :OLD_ID reach the server as "?", on one line without CRLFs,
      // so this text is scripted separately.
      connection->server->Script("UPDATE t SET NAME = ? WHERE ID = ?", FakeAnswer{1, {}, 0, "", {}});
      query->SetUpdateObject(update);
    }
    query->ApplyUpdates();
    EXPECT_EQ(Sent(), c.sent);
    // Committing clears the cache; without it the next case would find these changes still
    // pending.
    query->CommitUpdates();
    EXPECT_FALSE(query->UpdatesPending());
  }
}

// A lost connection runs the apply again only when nothing was committed on the way.
TEST_F(CachedUpdatesTest, ALostConnectionRerunsOnlyWithoutAutoCommit) {
  connection->Options().SetLocalFailover(true);
  for (bool auto_commit : {false, true}) {
    SCOPED_TRACE(auto_commit);
    TestDADataSet* query = Changed(1);
    query->SetAutoCommit(auto_commit);
    connection->restores = 0;
    // The first update sent drops the connection.
    connection->server->DropConnectionOn(kUpdate);
    if (auto_commit) {
      // With auto-commit, earlier rows may already be committed, so there is no restore and the
      // error reaches the caller.
      EXPECT_EQ(ErrorOf([&] { query->ApplyUpdates(); }), "Lost connection to the server");
      EXPECT_EQ(connection->restores, 0);
      // The changes wait for another apply.
      EXPECT_TRUE(query->GetActive());
      EXPECT_TRUE(query->UpdatesPending());
      continue;
    }
    query->ApplyUpdates();
    // Without auto-commit the connection is restored once and the whole apply runs again, which
    // leaves three updates recorded.
    EXPECT_EQ(connection->restores, 1);
    EXPECT_EQ(Sent().size(), 3u);
  }
  // A dataset without a connection refuses ApplyUpdates before it sends anything.
  EXPECT_EQ(ErrorOf([&] {
              TestDADataSet* query = Changed(1);
              query->SetConnection(nullptr);
              query->ApplyUpdates();
            }),
            "Connection is not defined");
}

}  // namespace
}  // namespace dac::test
