-- The schema of every object the enable program creates. It is created on its own so that it exists
-- for as long as the database is enabled and the disable program can drop it when it is empty.
CREATE SCHEMA VEKMX;
