-- The schema helpers of 400_accounts.sql have done their work; the database keeps none of them.
DROP PROCEDURE SCHEMA_ENSURE_INDEX;
DROP PROCEDURE SCHEMA_ENSURE_TABLE;
DROP PROCEDURE SCHEMA_PRIMARY_KEY;
